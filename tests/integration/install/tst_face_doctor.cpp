// Why a face does not show: the doctor against data folders the test builds
// (a face pack with the installer's own records, other packs, images, a Wine
// prefix's user.reg) and against a running fm-sim for the restart check.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QtTest>

#include "fm_sim.h"
#include "install/face_doctor.h"
#include "install/fm_installer.h"
#include "install/fm_paths.h"
#include "install/pack_scan.h"
#include "temp_user_dirs.h"
#include "test_image.h"

namespace {

const qint64 REGEN = 2005212749;
const qint64 PREMADE = 7500572;

QByteArray png(int w, int h) {
    return test_image::png(w, h, QColor(90, 120, 150));
}

QByteArray record(const QString& token) {
    return "\t\t<record from=\"" + token.toUtf8() + "\" to=\"graphics/pictures/person/" + token.toUtf8() +
           "/portrait\"/>\r\n";
}

QByteArray pack_config(const QStringList& tokens) {
    QByteArray out = "<record>\r\n\t<list id=\"maps\">\r\n";
    for (const QString& t : tokens) {
        out += record(t);
    }
    return out + "\t</list>\r\n</record>\r\n";
}

QByteArray user_reg(int newgen, int regenerate, int ids) {
    return "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
           "[Software\\\\Sports Interactive\\\\Football Manager 26] 1797810375\n#time=1dd90dc4d8857cc\n"
           "\"UsePregeneratedNewgenPortraits_h2500537402\"=dword:0000000" +
           QByteArray::number(newgen) + "\n\"UseRegeneratedImages_h2814629866\"=dword:0000000" +
           QByteArray::number(regenerate) + "\n\"ShowDatabaseIDs_h4117418045\"=dword:0000000" +
           QByteArray::number(ids) + "\n\n";
}

enum class Setup { ours, ours_and_other, image_missing, image_wrong_size, not_mapped, saved_not_mapped, prefs_off };

const face_doctor::Finding& get(const face_doctor::Report& r, const char* code) {
    const face_doctor::Finding* f = face_doctor::find(r, QString::fromLatin1(code));
    if (f == nullptr) {
        qFatal("no finding %s", code);
    }
    return *f;
}

}  // namespace

Q_DECLARE_METATYPE(Setup)

class TstFaceDoctor : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    QString _data;  // the game data folder
    QString _ours;  // our pack's config.xml

    QString graphics() const { return _data + "/graphics"; }
    void prefix(const QByteArray& reg) { TempUserDirs::write(_dirs->root() + "/pfx/user.reg", reg); }

    face_doctor::Report doctor(qint64 uid, const std::vector<int>& pids = {}) {
        face_doctor::Options o;
        o.game_pids = pids;
        return face_doctor::diagnose(uid, o);
    }

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        _data = _dirs->root() + "/Games/Sports Interactive/Football Manager 26";
        QDir().mkpath(_data + "/games");
        fm_paths::save_override(_data);
        // Our pack already holds a face, so it is the largest face pack under faces.
        _ours = graphics() + "/faces/Our Faces/config.xml";
        TempUserDirs::write(_ours, pack_config({"123"}));
        qputenv("WINEPREFIX", (_dirs->root() + "/pfx").toUtf8());
        prefix(user_reg(1, 1, 1));
    }
    void cleanup() {
        qunsetenv("WINEPREFIX");
        _dirs.reset();
    }

    void findings_name_the_cause_data() {
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("failing");    // decided and not fine
        QTest::addColumn<QStringList>("undecided");  // could not tell
        QTest::addColumn<QString>("action");         // of the first failing finding
        QTest::newRow("mapped only by us") << REGEN << Setup::ours << QStringList{} << QStringList{} << "";
        QTest::newRow("mapped by another pack too")
            << REGEN << Setup::ours_and_other << QStringList{"conflict"} << QStringList{} << "";
        QTest::newRow("image missing") << PREMADE << Setup::image_missing << QStringList{"image"} << QStringList{}
                                       << "install_saved";
        QTest::newRow("image of the wrong size")
            << REGEN << Setup::image_wrong_size << QStringList{"image"} << QStringList{} << "install_saved";
        QTest::newRow("not mapped, nothing saved")
            << PREMADE << Setup::not_mapped << QStringList{"mapping"} << QStringList{"image"} << "generate";
        QTest::newRow("not mapped, a face saved")
            << REGEN << Setup::saved_not_mapped << QStringList{"mapping"} << QStringList{"image"} << "install_saved";
        QTest::newRow("preferences off in the Wine prefix")
            << REGEN << Setup::prefs_off << QStringList{"preferences"} << QStringList{} << "enable_preferences";
    }
    void findings_name_the_cause() {
        QFETCH(qint64, uid);
        QFETCH(Setup, setup);
        QFETCH(QStringList, failing);
        QFETCH(QStringList, undecided);
        QFETCH(QString, action);
        const QStringList tokens = fm_installer::tokens_for(uid);
        if (setup != Setup::not_mapped && setup != Setup::saved_not_mapped) {
            fm_installer::install_face(uid, png(512, 512), _ours);
        }
        if (setup != Setup::not_mapped) {
            TempUserDirs::write(QDir::cleanPath(qEnvironmentVariable("USERPROFILE") + "/Documents/VO26 DA Direv/" +
                                                QString::number(uid) + "_Some_Player_20261220-101500.png"),
                                png(600, 600));
        }
        const QString pack_dir = QFileInfo(_ours).absolutePath();
        switch (setup) {
            case Setup::ours_and_other:
                // A downloaded pack deep under graphics, outside faces, maps the bare token.
                TempUserDirs::write(graphics() + "/downloads/Cutout Megapack/Config.XML", pack_config({tokens.last()}));
                // and one that maps a longer uid with the same digits only.
                TempUserDirs::write(graphics() + "/faces/Near Miss/config.xml",
                                    pack_config({tokens.last() + "1", "x" + tokens.last()}));
                break;
            case Setup::image_missing:
                QFile::remove(pack_dir + "/" + tokens.first() + ".png");
                break;
            case Setup::image_wrong_size:
                QImage(200, 200, QImage::Format_RGB32).save(pack_dir + "/" + tokens.last() + ".png");
                break;
            case Setup::prefs_off:
                prefix(user_reg(1, 0, 1));
                break;
            default:
                break;
        }

        const face_doctor::Report r = doctor(uid);
        QStringList codes, failed, unknown;
        for (const auto& f : r.findings) {
            codes << f.code;
            if (!f.decided) {
                unknown << f.code;
                QVERIFY2(!f.ok, qPrintable(f.code));
            } else if (!f.ok) {
                failed << f.code;
                QVERIFY2(!f.fix.isEmpty(), qPrintable(f.code));
            }
            QVERIFY2(!f.text.isEmpty(), qPrintable(f.code));
        }
        QCOMPARE(codes, QStringList({"data_folder", "pack", "mapping", "image", "conflict", "preferences", "restart"}));
        QCOMPARE(failed, failing);
        QCOMPARE(unknown, undecided);
        if (!failing.isEmpty()) {
            QCOMPARE(face_doctor::action_name(get(r, qPrintable(failing.first())).action), action);
        }
        QCOMPARE(get(r, "pack").details["pack_name"], "Our Faces");

        const auto& conflict = get(r, "conflict");
        if (setup == Setup::ours_and_other) {
            QCOMPARE(conflict.details["packs"].size(), 1u);
            QCOMPARE(conflict.details["packs"][0]["folder"], "downloads/Cutout Megapack");
            QCOMPARE(conflict.details["packs"][0]["tokens"], ojson({tokens.last().toStdString()}));
            QVERIFY(conflict.text.contains("downloads/Cutout Megapack"));
        }
        if (setup == Setup::prefs_off) {
            QCOMPARE(get(r, "preferences").details["hides"], ojson({"regenerate_images"}));
            QVERIFY(get(r, "preferences").text.contains("Regenerate images"));
        }
        if (setup == Setup::image_wrong_size) {
            QVERIFY(get(r, "image").text.contains("200×200"));
        }
    }

    void undecided_without_a_game_folder() {
        fm_paths::clear_override();
        qputenv("WINEPREFIX", (_dirs->root() + "/no-prefix").toUtf8());
        const auto r = doctor(REGEN);
        QVERIFY(!get(r, "data_folder").ok);
        QVERIFY(!get(r, "mapping").ok && get(r, "mapping").decided);
        QVERIFY(!get(r, "preferences").decided);
        // Looking never creates the own pack.
        QVERIFY(
            !QFileInfo::exists(QString::fromStdString(get(r, "data_folder").details["data_dir"].get<std::string>())));
    }

    // A game started before the install still shows the old faces; one
    // started after it has loaded the new one.
    void restart_compares_the_game_start_with_the_install() {
        fm_installer::install_face(REGEN, png(300, 300), _ours);
        QThread::msleep(100);
        FmSim game(FmSim::career());
        QVERIFY(game.ready());
        auto restart = get(doctor(REGEN, {game.pid()}), "restart");
        QVERIFY2(restart.ok, qPrintable(restart.text));

        QThread::msleep(30);
        fm_installer::install_face(REGEN, png(320, 320), _ours);
        restart = get(doctor(REGEN, {game.pid()}), "restart");
        QVERIFY(!restart.ok && restart.decided);
        QCOMPARE(restart.action, face_doctor::Action::restart_game);
        QCOMPARE(restart.details["games"][0]["pid"], game.pid());
        // Found by its name as well, among whatever else runs as fm.exe.
        QVERIFY(!get(face_doctor::diagnose(REGEN), "restart").ok);
        game.stop();
    }

    void token_search_in_packs_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("mapped");
        const QByteArray filler(fm_paths::READ_PIECE - 8, ' ');
        QTest::newRow("exact token only") << pack_config({"r-123", "1234", "0123"}) << QStringList{"r-123"};
        QTest::newRow("record across the piece boundary") << filler + record("123") << QStringList{"123"};
        QTest::newRow("both tokens") << pack_config({"123", "r-123"}) << QStringList{"r-123", "123"};
        QTest::newRow("person named by the picture path")
            << QByteArray("<record from=\"cutout-77\" to=\"graphics/pictures/person/123/portrait\"/>")
            << QStringList{"123"};
        QTest::newRow("nothing") << QByteArray("<record/>") << QStringList{};
    }
    void token_search_in_packs() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, mapped);
        const QString cfg = _dirs->root() + "/p/config.xml";
        TempUserDirs::write(cfg, bytes);
        QCOMPARE(pack_scan::_mapped_in(cfg, {"r-123", "123"}), mapped);
        const auto hits = pack_scan::packs_mapping(_dirs->root() + "/p", {"r-123", "123"}, cfg);
        QVERIFY(hits.empty());
    }
};

QTEST_GUILESS_MAIN(TstFaceDoctor)
#include "tst_face_doctor.moc"
