// The game's three preferences read from and written to a Wine user.reg.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "game/fm26_prefs.h"
#include "i18n/i18n.h"
#include "temp_user_dirs.h"

namespace {

const QString kFull = "Football Manager 26";
const QString kDemo = "Football Manager 26 Demo";
const QByteArray kHead =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n";

QByteArray fixture() {
    QFile f(QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/wine-reg/user.reg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray key(const QString& edition, const QByteArray& values) {
    return "[Software\\\\Sports Interactive\\\\" + edition.toUtf8() + "] 1797810375\n#time=1dd90dc4d8857cc\n" + values +
           "\n";
}

qint64 v(const std::optional<qint64>& x) {
    return x.value_or(-99);
}

}  // namespace

class TstFm26Prefs : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    QString _reg;

    void write(const QByteArray& bytes) { TempUserDirs::write(_reg, bytes); }

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        _reg = _dirs->root() + "/pfx/user.reg";
    }
    void cleanup() { _dirs.reset(); }

    void running_edition_is_read_first() {
        write(fixture());
        const auto full = fm26_prefs::_read_toggles(_reg, kFull);
        QCOMPARE(full.edition.value_or(""), kFull);
        QCOMPARE(v(full.show_unique_ids), 1);
        QCOMPARE(v(full.newgen_portraits), 0);
        QCOMPARE(v(full.regenerate_images), 0);
        QVERIFY(!fm26_prefs::all_ok(full));
        // Nothing runs: the Demo key comes first; its text "1" reads as 1.
        const auto demo = fm26_prefs::_read_toggles(_reg, std::nullopt);
        QCOMPARE(demo.edition.value_or(""), kDemo);
        QCOMPARE(v(demo.show_unique_ids), 1);
        QCOMPARE(v(demo.regenerate_images), 1);
        QVERIFY(!demo.newgen_portraits.has_value());
    }

    void value_types_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<qint64>("expected");  // -99: absent
        QTest::newRow("dword") << QByteArray("\"ShowDatabaseIDs_h4117418045\"=dword:00000001") << qint64(1);
        QTest::newRow("text one") << QByteArray("\"ShowDatabaseIDs_h4117418045\"=\"1\"") << qint64(1);
        QTest::newRow("negative text") << QByteArray("\"ShowDatabaseIDs_h4117418045\"=\"-3\"") << qint64(-3);
        QTest::newRow("other text") << QByteArray("\"ShowDatabaseIDs_h4117418045\"=\"on\"") << qint64(-99);
        QTest::newRow("raw bytes") << QByteArray("\"ShowDatabaseIDs_h4117418045\"=hex:01,00,00,00") << qint64(-99);
        QTest::newRow("another hash, same prefix") << QByteArray("\"ShowDatabaseIDs_h1\"=dword:00000000") << qint64(0);
        QTest::newRow("prefix is case-sensitive") << QByteArray("\"showdatabaseids_h1\"=dword:00000001") << qint64(-99);
    }
    void value_types() {
        QFETCH(QByteArray, line);
        QFETCH(qint64, expected);
        write(kHead + key(kFull, line + "\n"));
        QCOMPARE(v(fm26_prefs::_read_toggles(_reg, kFull).show_unique_ids), expected);
    }

    void set_all_on_writes_the_existing_names() {
        write(fixture());
        const auto result = fm26_prefs::_set_all_on(_reg, kFull);
        QVERIFY(result.ok);
        QCOMPARE(result.wrote, (QList<QString>{"newgen_portraits", "regenerate_images", "show_unique_ids"}));
        QCOMPARE(result.edition.value_or(""), kFull);
        QVERIFY(fm26_prefs::all_ok(fm26_prefs::_read_toggles(_reg, kFull)));
        QVERIFY(!fm26_prefs::all_ok(fm26_prefs::_read_toggles(_reg, kDemo)));
    }

    void set_all_on_adds_missing_values_under_their_full_names() {
        write(kHead + key(kFull, "\"Screenmanager Resolution Width_h182942802\"=dword:00000780\n"));
        const auto before = fm26_prefs::_read_toggles(_reg, kFull);
        QVERIFY(!before.newgen_portraits && !before.regenerate_images && !before.show_unique_ids);
        QVERIFY(fm26_prefs::_set_all_on(_reg, kFull).ok);
        const QByteArray text = TempUserDirs::read(_reg);
        QVERIFY(text.contains("\"UsePregeneratedNewgenPortraits_h2500537402\"=dword:00000001\n"));
        QVERIFY(text.contains("\"UseRegeneratedImages_h2814629866\"=dword:00000001\n"));
        QVERIFY(text.contains("\"ShowDatabaseIDs_h4117418045\"=dword:00000001\n"));
        QVERIFY(fm26_prefs::all_ok(fm26_prefs::_read_toggles(_reg, kFull)));
    }

    void no_key_reads_absent_and_writes_nothing() {
        const QByteArray other = kHead + "[Software\\\\Wine\\\\Debug] 1\n#time=1\n\"x\"=dword:00000001\n";
        write(other);
        const auto state = fm26_prefs::_read_toggles(_reg, kFull);
        QVERIFY(!state.edition && !state.show_unique_ids);
        const auto result = fm26_prefs::_set_all_on(_reg, kFull);
        QVERIFY(!result.ok && result.wrote.isEmpty() && !result.edition);
        QCOMPARE(TempUserDirs::read(_reg), other);
        QVERIFY(!fm26_prefs::_read_toggles(_dirs->root() + "/none/user.reg", std::nullopt).edition);
    }

    void every_refusal_says_why_data() {
        QTest::addColumn<QByteArray>("text");  // "<dir>": user.reg is a folder; "<none>": no file
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("edition");
        QTest::newRow("no file") << QByteArray("<none>") << "prefs_err_no_key"
                                 << "";
        QTest::newRow("no key of the game") << kHead + "[Software\\Wine] 1\n\"x\"=dword:00000001\n"
                                            << "prefs_err_no_key"
                                            << "";
        QTest::newRow("unreadable") << QByteArray("<dir>") << "prefs_err_unreadable"
                                    << "";
        // The new values would go after a value continued over lines that
        // never ends: nothing is added.
        QTest::newRow("value cut off") << kHead + key(kFull, "\"Blob\"=hex:01,02,\\").chopped(1) << "prefs_err_cut_off"
                                       << kFull;
    }
    void every_refusal_says_why() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QFETCH(QString, edition);
        if (text == "<dir>") {
            QDir().mkpath(_reg);
        } else if (text != "<none>") {
            write(text);
        }
        const auto result = fm26_prefs::_set_all_on(_reg, kFull);
        QVERIFY(!result.ok && result.wrote.isEmpty());
        QCOMPARE(result.edition.value_or(""), edition);
        QCOMPARE(result.error.value_or(""),
                 i18n::tr(error, {{"file", QDir::toNativeSeparators(_reg)},
                                  {"prefix", QDir::toNativeSeparators(_dirs->root() + "/pfx")}}));
        if (text != "<dir>" && text != "<none>") {
            QCOMPARE(TempUserDirs::read(_reg), text);
        }
    }

    void labels() {
        QCOMPARE(fm26_prefs::LABELS("show_unique_ids"), QString("Show Unique IDs in Title Bar"));
        QCOMPARE(fm26_prefs::LABELS("regenerate_images"), QString("Regenerate images (allow custom faces)"));
        QCOMPARE(fm26_prefs::LABELS("newgen_portraits"), QString("Pre-generated newgen portraits"));
    }
};

QTEST_GUILESS_MAIN(TstFm26Prefs)
#include "tst_fm26_prefs.moc"
