// The game's preferences are read from the key of the edition that runs:
// the Demo edition's when the Demo runs, the full game's when it runs. And
// they are written only where they stick: not while a Windows program keeps
// the prefix's registry in its wineserver.
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

#include "fm_sim.h"
#include "game/fm26_prefs.h"
#include "i18n/i18n.h"
#include "platform/wine_prefix.h"
#include "temp_user_dirs.h"

namespace {

const QString GAME_KEY = QStringLiteral("HKCU\\Software\\Sports Interactive\\Football Manager 26");

// Wine with a prefix of its own, quiet and without the Mono and Gecko
// installers a new prefix would otherwise offer.
struct Wine {
    QString wine, server, prefix;

    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("WINEPREFIX", prefix);
        e.insert("WINEDLLOVERRIDES", "mscoree,mshtml=");
        e.insert("WINEDEBUG", "-all");
        return e;
    }
    QByteArray run(const QString& program, const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(program, args);
        if (!p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
        }
        return p.readAllStandardOutput();
    }
    // The three values as `reg query` reads them from the registry.
    QString values() const {
        const QString out = QString::fromLocal8Bit(run(wine, {"reg", "query", GAME_KEY}));
        static const QRegularExpression line(QStringLiteral("(\\w+_h\\d+)\\s+REG_DWORD\\s+(0x[0-9a-f]+)"));
        QStringList found;
        for (auto it = line.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            found << m.captured(1) + "=" + m.captured(2);
        }
        found.sort();
        return found.join(' ');
    }
};

}  // namespace

class TstPrefsEdition : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        TempUserDirs::write(_dirs->root() + "/pfx/user.reg",
                            TempUserDirs::read(QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/wine-reg/user.reg")));
        qputenv("WINEPREFIX", QFile::encodeName(_dirs->root() + "/pfx"));
    }
    void cleanup() {
        qunsetenv("WINEPREFIX");
        _dirs.reset();
    }

    void running_edition_decides_the_key_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("edition");
        QTest::addColumn<qint64>("newgen");  // -1: absent
        QTest::newRow("demo runs") << QStringList{"--demo"} << "Football Manager 26 Demo" << qint64(-1);
        QTest::newRow("full game runs") << QStringList{} << "Football Manager 26" << qint64(0);
    }
    void running_edition_decides_the_key() {
        QFETCH(QStringList, args);
        QFETCH(QString, edition);
        QFETCH(qint64, newgen);
        FmSim game(args);
        QVERIFY(game.ready());
        QCOMPARE(fm26_prefs::_running_edition().value_or(""), edition);
        const fm26_prefs::ToggleState state = fm26_prefs::read_toggles();
        QCOMPARE(state.edition.value_or(""), edition);
        QCOMPARE(state.newgen_portraits.value_or(-1), newgen);
        QCOMPARE(state.show_unique_ids.value_or(-1), qint64(1));
    }

    void write_while_a_wine_program_runs() {
        Wine w;
        w.wine = QStandardPaths::findExecutable("wine64", {"/usr/lib/wine"});
        w.server = QStandardPaths::findExecutable("wineserver", {"/usr/lib/wine"});
        if (w.wine.isEmpty() || w.server.isEmpty()) {
            QSKIP("needs Wine (scripts/install-deps.sh installs wine64)");
        }
        w.prefix = _dirs->root() + "/wine";
        w.run(w.wine, {"wineboot", "-i"});
        w.run(w.wine,
              {"reg", "add", GAME_KEY, "/v", "ShowDatabaseIDs_h4117418045", "/t", "REG_DWORD", "/d", "0", "/f"});
        w.run(w.server, {"-w"});  // the server writes user.reg as it ends
        QCOMPARE(w.values(), QString("ShowDatabaseIDs_h4117418045=0x0"));
        w.run(w.server, {"-w"});
        QVERIFY(!wine_prefix::server_running(w.prefix.toStdString()));
        qputenv("WINEPREFIX", QFile::encodeName(w.prefix));

        // A long-running Windows program holds the prefix's registry.
        QProcess program;
        program.setProcessEnvironment(w.env());
        program.start(w.wine, {"cmd", "/c", "ping -n 60 127.0.0.1 >nul"});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(wine_prefix::server_running(w.prefix.toStdString()), 30000);
        const fm26_prefs::WriteResult running = fm26_prefs::set_all_on();
        qInfo("while the program ran: ok %d, %s", running.ok, qPrintable(running.error.value_or("no error")));
        program.kill();  // by its pid
        program.waitForFinished();
        w.run(w.server, {"-k"});
        w.run(w.server, {"-w"});
        if (running.ok) {
            QCOMPARE(w.values(),
                     QString("ShowDatabaseIDs_h4117418045=0x1 UsePregeneratedNewgenPortraits_h2500537402=0x1 "
                             "UseRegeneratedImages_h2814629866=0x1"));
        } else {
            QVERIFY(running.wrote.isEmpty());
            QCOMPARE(running.error.value_or(""),
                     i18n::tr("prefs_err_running", {{"file", QDir::toNativeSeparators(w.prefix + "/user.reg")},
                                                    {"prefix", QDir::toNativeSeparators(w.prefix)}}));
            QCOMPARE(w.values(), QString("ShowDatabaseIDs_h4117418045=0x0"));
        }
        w.run(w.server, {"-w"});

        // With the program gone the write sticks.
        QVERIFY(!wine_prefix::server_running(w.prefix.toStdString()));
        const fm26_prefs::WriteResult closed = fm26_prefs::set_all_on();
        QVERIFY2(closed.ok, qPrintable(closed.error.value_or("")));
        QVERIFY(!closed.error);
        QCOMPARE(w.values(), QString("ShowDatabaseIDs_h4117418045=0x1 UsePregeneratedNewgenPortraits_h2500537402=0x1 "
                                     "UseRegeneratedImages_h2814629866=0x1"));
        w.run(w.server, {"-k"});
    }
};

QTEST_GUILESS_MAIN(TstPrefsEdition)
#include "tst_prefs_edition.moc"
