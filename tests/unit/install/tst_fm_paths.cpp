// Data folder resolution: the override, the game's preference file, path
// normalisation, the Documents chain through a Wine prefix, the product
// folder match and the full resolution with the own pack fallback.
#include <QDir>
#include <QFile>
#include <QtTest>
#include <filesystem>

#include "common/user_paths.h"
#include "install/fm_paths.h"
#include "platform/wine_prefix.h"
#include "temp_user_dirs.h"

class TstFmPaths : public QObject {
    Q_OBJECT

    std::unique_ptr<TempUserDirs> _dirs;
    QString _docs;  // the USERPROFILE fallback's Documents

    QString pref_file() const {
        return qEnvironmentVariable("LOCALAPPDATA") +
               "/Sports Interactive/Football Manager 26/Preferences/version 1/user_data_location.xml";
    }
    QString make_data_dir(const QString& dir) const {
        QDir().mkpath(dir + "/graphics/faces");
        QDir().mkpath(dir + "/games");
        return dir;
    }
    // A prefix as Wine and Proton lay it out: drive_c, the user folder and
    // the dosdevices links.
    QString make_prefix(const QString& user = "steamuser") const {
        const QString pfx = _dirs->root() + "/pfx";
        QDir().mkpath(pfx + "/drive_c/users/" + user + "/Documents");
        QDir().mkpath(pfx + "/dosdevices");
        std::filesystem::create_directory_symlink("../drive_c", (pfx + "/dosdevices/c:").toStdString());
        std::filesystem::create_directory_symlink("/", (pfx + "/dosdevices/z:").toStdString());
        qputenv("WINEPREFIX", pfx.toUtf8());
        return pfx;
    }

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        qputenv("WINEPREFIX", (_dirs->root() + "/no-prefix").toUtf8());
        _docs = qEnvironmentVariable("USERPROFILE") + "/Documents";
    }
    void cleanup() {
        qunsetenv("WINEPREFIX");
        _dirs.reset();
    }

    void normalize_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");  // "<none>" for no path
        qputenv("KOVRAL_T_VAR", "C:\\Expanded");
        QTest::newRow("empty") << ""
                               << "<none>";
        QTest::newRow("only quotes") << " \"''\" "
                                     << "<none>";
        QTest::newRow("percent, trailing backslash") << "%KOVRAL_T_VAR%\\FM Data\\"
                                                     << "C:\\Expanded\\FM Data";
        QTest::newRow("dollar forms") << "$KOVRAL_T_VAR/a/${KOVRAL_T_VAR}"
                                      << "C:\\Expanded\\a\\C:\\Expanded";
        QTest::newRow("unknown names stay") << "%KOVRAL_NOPE%\\$KOVRAL_NOPE\\${KOVRAL_NOPE}"
                                            << "%KOVRAL_NOPE%\\$KOVRAL_NOPE\\${KOVRAL_NOPE}";
        QTest::newRow("quoted UNC") << "  \"\\\\server\\share\\dir\\..\\FM\\\"  "
                                    << "\\\\server\\share\\FM";
        QTest::newRow("forward slashes, dots, doubles") << "'D://a/./b/../c//'"
                                                        << "D:\\a\\c";
        QTest::newRow("dotdot above the root") << "C:\\..\\x"
                                               << "C:\\x";
        QTest::newRow("unix path") << "/home/u/FM Data/"
                                   << "\\home\\u\\FM Data";
    }
    void normalize() {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        const auto got = fm_paths::_normalize_win_path(raw);
        QCOMPARE(got.value_or("<none>"), expected);
    }

    void override_rules_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("data_dir");
        QTest::addColumn<bool>("valid");
        QTest::newRow("graphics and games") << QStringList{"D/graphics", "D/games"} << "D" << true;
        QTest::newRow("graphics under Sports Interactive")
            << QStringList{"sports interactive/FM/graphics"} << "sports interactive/FM" << true;
        QTest::newRow("graphics alone") << QStringList{"D/graphics"} << "D" << false;
        QTest::newRow("moved away") << QStringList{} << "D" << false;
        QTest::newRow("relative") << QStringList{"D/graphics", "D/games"} << "<relative>" << false;
    }
    void override_rules() {
        QFETCH(QStringList, folders);
        QFETCH(QString, data_dir);
        QFETCH(bool, valid);
        for (const QString& f : folders) {
            QDir().mkpath(_dirs->root() + "/" + f);
        }
        const QString dir = data_dir == "<relative>" ? QString("D") : _dirs->root() + "/" + data_dir;
        fm_paths::save_override(dir);
        QCOMPARE(fm_paths::load_override().value_or(QString()), valid ? dir : QString());
        fm_paths::clear_override();
        QVERIFY(!QFile::exists(user_paths::override_file()));
        fm_paths::clear_override();  // a missing file is fine
    }

    void override_file_format_and_damage() {
        fm_paths::save_override("C:\\Users\\Zoë\\FM");
        QCOMPARE(TempUserDirs::read(user_paths::override_file()),
                 QByteArray("{\"data_dir\": \"C:\\\\Users\\\\Zo\\u00eb\\\\FM\", \"confirmed\": true}"));
        for (const QByteArray& bad : {QByteArray("not json"), QByteArray("[1]"), QByteArray("{\"data_dir\": 5}")}) {
            TempUserDirs::write(user_paths::override_file(), bad);
            QVERIFY(!fm_paths::load_override());
        }
        // An override that points at a file is no data folder.
        TempUserDirs::write(_dirs->root() + "/file", "x");
        fm_paths::save_override(_dirs->root() + "/file");
        QVERIFY(!fm_paths::load_override());
    }

    void override_wins_over_the_preference_file() {
        const QString o = make_data_dir(_dirs->root() + "/Override");
        const QString p = make_data_dir(_dirs->root() + "/Pref");
        TempUserDirs::write(pref_file(), "<folder id=\"value\" path=\"" + p.toUtf8() + "\"/>");
        fm_paths::save_override(o);
        const auto r = fm_paths::_resolve_data_dir();
        QCOMPARE(r.data_dir, o);
        QCOMPARE(r.source_of_truth, QString("user_override"));
        QVERIFY(r.warnings.isEmpty());
    }

    void preference_file_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("data_dir");  // relative to the temporary root, or "<docs>"
        QTest::addColumn<QStringList>("warnings");
        const QString docs_fm = "<docs>";
        QTest::newRow("attribute of a nested element")
            << QByteArray(
                   "<?xml version=\"1.0\"?><root><folder id=\"value\" path=\"\"/>"
                   "<folder id=\"value\" path=\"%USERPROFILE%\\FM Data\\\"/></root>")
            << "profile/FM Data" << QStringList{};
        QTest::newRow("root element") << QByteArray("<user_data_location path=\"'$USERPROFILE/FM Data'\"/>")
                                      << "profile/FM Data" << QStringList{};
        QTest::newRow("malformed, by the text pattern")
            << QByteArray("<x path = '$USERPROFILE/FM Data'><broken") << "profile/FM Data" << QStringList{"unparsable"};
        QTest::newRow("no path") << QByteArray("<x other=\"1\"/>") << docs_fm
                                 << QStringList{"present but has no path attribute", "%USERPROFILE% fallback"};
        QTest::newRow("not XML and no path")
            << QByteArray("\xff\xfe garbage") << docs_fm
            << QStringList{"unparsable", "present but has no path attribute", "%USERPROFILE% fallback"};
        QTest::newRow("missing folder") << QByteArray("<x path=\"$USERPROFILE/Gone\"/>") << docs_fm
                                        << QStringList{"points to '$USERPROFILE/Gone' (normalised ",
                                                       "%USERPROFILE% fallback"};
        QTest::newRow("missing drive") << QByteArray("<x path=\"Q:\\Games\\FM\"/>") << docs_fm
                                       << QStringList{
                                              "points to 'Q:\\Games\\FM' (normalised Q:\\Games\\FM) which "
                                              "does not exist; falling back to Documents",
                                              "%USERPROFILE% fallback"};
    }
    void preference_file() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, data_dir);
        QFETCH(QStringList, warnings);
        QDir().mkpath(qEnvironmentVariable("USERPROFILE") + "/FM Data");
        TempUserDirs::write(pref_file(), xml);
        const auto r = fm_paths::_resolve_data_dir();
        if (data_dir == "<docs>") {
            QCOMPARE(r.data_dir, _docs + "/Sports Interactive/Football Manager 26");
            QCOMPARE(r.source_of_truth, QString("userprofile_fallback"));
        } else {
            QCOMPARE(r.data_dir, _dirs->root() + "/" + data_dir);
            QCOMPARE(r.source_of_truth, QString("user_data_location.xml"));
        }
        QCOMPARE(r.warnings.size(), warnings.size() + (data_dir == "<docs>" ? 1 : 0));
        // The first Documents warning says that no Wine prefix answered.
        int at = 0;
        for (const QString& w : warnings) {
            while (at < r.warnings.size() && !r.warnings[at].contains(w)) {
                ++at;
            }
            QVERIFY2(at < r.warnings.size(), qPrintable(w + " not in order in: " + r.warnings.join(" | ")));
        }
    }

    void product_folder_by_glob() {
        const QString si = _docs + "/Sports Interactive";
        QDir().mkpath(si + "/Football Manager 26 Demo");
        QDir().mkpath(si + "/Football Manager 26 Beta/graphics");
        QDir().mkpath(si + "/Football Manager 2024/graphics");
        const auto r = fm_paths::_resolve_data_dir();
        QCOMPARE(r.data_dir, si + "/Football Manager 26 Beta");
        QCOMPARE(r.warnings.last(), QString("FM product folder resolved by glob to 'Football Manager 26 Beta'"));
    }

    void no_game_folder_creates_the_own_pack() {
        const QString fm = _docs + "/Sports Interactive/Football Manager 26";
        auto dd = fm_paths::_resolve_data_dir();
        QCOMPARE(dd.data_dir, fm);
        QVERIFY(!QFile::exists(fm));
        for (int round = 0; round < 2; ++round) {
            const auto r = fm_paths::resolve();
            QCOMPARE(r.target_config, fm + "/graphics/faces/VO26 DA Direv/config.xml");
            QCOMPARE(r.faces_dir, fm + "/graphics/faces");
            QCOMPARE(r.pack_name, QString("VO26 DA Direv"));
            QVERIFY(r.needs_restart && r.created_own_pack);
            QCOMPARE(r.record_count, 0);
            QVERIFY(r.fm_running.has_value());
            QCOMPARE(r.warnings.last(), QString("no existing face pack found; created 'VO26 DA Direv' -> FM must "
                                                "restart once before it is indexed"));
        }
        // Once it holds a record it is found like any other pack.
        const QString cfg = fm + "/graphics/faces/VO26 DA Direv/config.xml";
        TempUserDirs::write(cfg, TempUserDirs::read(cfg).replace(
                                     "\t</list>", "<record from=\"1\" to=\"graphics/pictures/person/1/p\"/>\n</list>"));
        const auto r = fm_paths::resolve();
        QCOMPARE(r.target_config, cfg);
        QVERIFY(!r.needs_restart && !r.created_own_pack);
        QCOMPARE(r.record_count, 1);
    }

    void wine_prefix_documents_and_drives() {
        const QString pfx = make_prefix();
        const QString user_docs = pfx + "/drive_c/users/steamuser/Documents";
        auto r = fm_paths::_resolve_data_dir();
        QCOMPARE(r.source_of_truth, QString("documents_knownfolder"));
        QCOMPARE(r.data_dir, user_docs + "/Sports Interactive/Football Manager 26");

        // The game's preference file under Wine holds Windows paths.
        const QString via_z = make_data_dir(_dirs->root() + "/Games/FM26");
        TempUserDirs::write(pref_file(), "<x path=\"Z:" + QString(via_z).replace('/', '\\').toUtf8() + "\"/>");
        r = fm_paths::_resolve_data_dir();
        QCOMPARE(r.source_of_truth, QString("user_data_location.xml"));
        QCOMPARE(r.data_dir, via_z);
        TempUserDirs::write(pref_file(), "<x path=\"C:\\users\\steamuser\\Documents\"/>");
        QCOMPARE(fm_paths::_resolve_data_dir().data_dir, user_docs);
    }

    void wine_registry_documents() {
        const QString pfx = make_prefix();
        QDir(pfx + "/drive_c/users").removeRecursively();  // no user folder: the known folder gives nothing
        const QString target = _dirs->root() + "/Elsewhere/Docs";
        QDir().mkpath(target);
        TempUserDirs::write(pfx + "/user.reg",
                            "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21\n\n"
                            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\User Shell Folders] "
                            "1700000000\n#time=1da\n\"Personal\"=str(2):\"%KOVRAL_NOPE%\\\\Docs\"\n\n"
                            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
                            "\"Personal\"=\"Z:" +
                                QString(target).replace('/', "\\\\").toUtf8() + "\"\n");
        const auto r = fm_paths::_documents_dir();
        QCOMPARE(r.source_of_truth, QString("documents_registry"));
        QCOMPARE(r.data_dir, target);
        QCOMPARE(r.warnings, QStringList{"SHGetKnownFolderPath returned empty"});
    }

    void registry_values_as_wine_writes_them_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("value");  // "<none>" when absent
        const QByteArray key = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n";
        QTest::newRow("plain") << key + "\"Personal\"=\"C:\\\\users\\\\x\\\\Documents\"\n"
                               << "C:\\users\\x\\Documents";
        QTest::newRow("name in other case, CR LF") << key + "\"PERSONAL\"=\"a\\\"b\"\r\n"
                                                   << "a\"b";
        QTest::newRow("escaped non-ASCII") << key + "\"Personal\"=\"C:\\\\Zo\\x00eb\\x20ac\"\n"
                                           << QString::fromUtf8("C:\\Zo\u00eb\u20ac");
        QTest::newRow("hex(2) across lines") << key + "\"Personal\"=hex(2):25,00,55,00,\\\n  53,00,00,00\n"
                                             << "%US";
        QTest::newRow("other key") << QByteArray("[Software\\\\Other] 1\n\"Personal\"=\"x\"\n") << "<none>";
        QTest::newRow("dword") << key + "\"Personal\"=dword:00000001\n"
                               << "<none>";
    }
    void registry_values_as_wine_writes_them() {
        QFETCH(QByteArray, text);
        QFETCH(QString, value);
        const auto v = wine_prefix::_reg_value_in(
            text.toStdString(), "software\\microsoft\\windows\\currentversion\\explorer\\shell folders", "Personal");
        QCOMPARE(v.value ? QString::fromStdString(*v.value) : QString("<none>"), value);
    }

    void drive_letters() {
        const QString pfx = make_prefix();
        const std::string p = pfx.toStdString();
        QCOMPARE(QString::fromStdString(*wine_prefix::to_unix(p, "c:\\users\\steamuser")),
                 pfx + "/drive_c/users/steamuser");
        QCOMPARE(QString::fromStdString(*wine_prefix::to_unix(p, "Z:\\home\\u")), QString("/home/u"));
        QCOMPARE(QString::fromStdString(*wine_prefix::to_unix(p, "/already/unix")), QString("/already/unix"));
        QVERIFY(!wine_prefix::to_unix(p, "Q:\\nowhere"));
        QCOMPARE(QString::fromStdString(wine_prefix::to_windows(p, (pfx + "/drive_c/users/steamuser").toStdString())),
                 QString("C:\\users\\steamuser"));
    }
};

QTEST_GUILESS_MAIN(TstFmPaths)
#include "tst_fm_paths.moc"
