// Finding the Wine prefix of the game: the variable, the running game's
// environment, Steam's prefix of the game in any library, a Proton prefix
// that holds the game's folders, Wine's default; Steam's key-value files,
// damaged ones too; and the game probe.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "fm_sim.h"
#include "install/fm_paths.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/wine_prefix.h"
#include "temp_user_dirs.h"

namespace {

QString prefix_dir() {
    return QString::fromStdString(wine_prefix::prefix_dir().value_or("<none>"));
}

QString joined(const std::vector<std::string>& notes) {
    QStringList out;
    for (const std::string& n : notes) {
        out << QString::fromStdString(n);
    }
    return out.join(" | ");
}

QByteArray library_entry(int n, const QString& path) {
    return "\t\"" + QByteArray::number(n) + "\"\n\t{\n\t\t\"path\"\t\t\"" + path.toUtf8() +
           "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"2252570\"\t\t\"1234\"\n\t\t}\n\t}\n";
}

// An app Steam installed in `lib` and the prefix Proton made for it, with the
// edition's folder in the prefix's Documents.
void install_app(const QString& lib, const QString& appid, const QString& edition) {
    TempUserDirs::write(lib + "/steamapps/appmanifest_" + appid + ".acf",
                        "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appid.toUtf8() + "\"\n\t\"name\"\t\t\"" +
                            edition.toUtf8() + "\"\n\t\"installdir\"\t\t\"" + edition.toUtf8() + "\"\n}\n");
    QDir().mkpath(lib + "/steamapps/common/" + edition);
    QDir().mkpath(lib + "/steamapps/compatdata/" + appid +
                  "/pfx/drive_c/users/steamuser/Documents/Sports Interactive/" + edition);
}

}  // namespace

class TstWinePrefix : public QObject {
    Q_OBJECT

    std::unique_ptr<TempUserDirs> _dirs;
    QString _home;

private slots:
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        _home = qEnvironmentVariable("HOME");
        qunsetenv("WINEPREFIX");
        qunsetenv("LOCALAPPDATA");
    }
    void cleanup() { _dirs.reset(); }

    void discovery_order() {
        if (!process::pids_by_name({"fm.exe", "fm"}).empty()) {
            QSKIP("a game process runs on this machine");
        }
        QCOMPARE(prefix_dir(), QString("<none>"));
        QCOMPARE(QString::fromStdString(known_folders::local_appdata()), QString());

        QDir().mkpath(_home + "/.wine/drive_c/users");
        QCOMPARE(prefix_dir(), _home + "/.wine");

        // A Proton prefix that hosts the game wins over ~/.wine; one that
        // does not is passed over.
        const QString compat = _home + "/.local/share/Steam/steamapps/compatdata";
        QDir().mkpath(compat + "/100/pfx/drive_c/users/steamuser");
        QDir().mkpath(compat + "/200/pfx/drive_c/users/steamuser/AppData/Local/Sports Interactive");
        QCOMPARE(prefix_dir(), compat + "/200/pfx");
        QCOMPARE(QString::fromStdString(known_folders::local_appdata()),
                 compat + "/200/pfx/drive_c/users/steamuser/AppData/Local");

        // A library listed in libraryfolders.vdf is searched too.
        QDir(compat + "/200").removeRecursively();
        const QString lib = _dirs->root() + "/Games/SteamLibrary";
        QDir().mkpath(lib + "/steamapps/compatdata/300/pfx/drive_c/users/steamuser/Documents/Sports Interactive");
        TempUserDirs::write(_home + "/.local/share/Steam/steamapps/libraryfolders.vdf",
                            "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + lib.toUtf8() + "\"\n\t}\n}\n");
        QCOMPARE(prefix_dir(), lib + "/steamapps/compatdata/300/pfx");

        // The variable decides, also when it names a missing folder.
        qputenv("WINEPREFIX", (_dirs->root() + "/mine").toUtf8());
        QCOMPARE(prefix_dir(), QString("<none>"));
        QDir().mkpath(_dirs->root() + "/mine");
        QCOMPARE(prefix_dir(), _dirs->root() + "/mine");
    }

    void steam_files_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("values");  // "key path=value"
        QTest::addColumn<bool>("damaged");
        QTest::newRow("libraries") << QByteArray(
                                          "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/a\"\n"
                                          "\t\t\"apps\" { \"1\" \"2\" }\n\t}\n\t\"1\" { \"path\" \"/b\" }\n}\n")
                                   << QStringList{"libraryfolders/0/path=/a", "libraryfolders/0/apps/1=2",
                                                  "libraryfolders/1/path=/b"}
                                   << false;
        QTest::newRow("escapes, comments, bare words")
            << QByteArray(
                   "// Steam\nAppState {\n \"installdir\" \"Football Manager 26\" // note\n"
                   " \"path\" \"D:\\\\Games\\\\\\\"x\\\"\" appid 3551340 }")
            << QStringList{"AppState/installdir=Football Manager 26", "AppState/path=D:\\Games\\\"x\"",
                           "AppState/appid=3551340"}
            << false;
        QTest::newRow("cut off in a string") << QByteArray("\"AppState\" { \"appid\" \"42\" \"installdir\" \"Footb")
                                             << QStringList{"AppState/appid=42"} << true;
        QTest::newRow("section never closed") << QByteArray("\"a\" { \"b\" \"c\"") << QStringList{"a/b=c"} << true;
        QTest::newRow("stray brace") << QByteArray("\"a\" \"b\" } \"c\" \"d\"") << QStringList{"a=b"} << true;
        QTest::newRow("key without value") << QByteArray("{ \"x\" }") << QStringList{} << true;
        QTest::newRow("binary garbage") << QByteArray("\x00\xff{{\"\x01", 6) << QStringList{} << true;
    }
    void steam_files() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, values);
        QFETCH(bool, damaged);
        const wine_prefix::Vdf vdf = wine_prefix::_parse_vdf(std::string_view(text.constData(), text.size()));
        QStringList got;
        for (const auto& [key, value] : vdf.values) {
            got << QString::fromStdString(key + "=" + value);
        }
        QCOMPARE(got, values);
        QCOMPARE(vdf.error.has_value(), damaged);
    }

    void two_libraries_two_editions() {
        if (!process::pids_by_name({"fm.exe", "fm"}).empty()) {
            QSKIP("a game process runs on this machine");
        }
        // FM 2024 in Steam's own library sorts first (its app id and its
        // library); FM 26 lies in a second library.
        const QString steam = _home + "/.local/share/Steam";
        const QString second = _dirs->root() + "/Games/SteamLibrary";
        install_app(steam, "2252570", "Football Manager 2024");
        install_app(second, "3551340", "Football Manager 26");
        const QString fm26_pfx = second + "/steamapps/compatdata/3551340/pfx";
        const QString docs = fm26_pfx + "/drive_c/users/steamuser/Documents";
        TempUserDirs::write(steam + "/steamapps/libraryfolders.vdf",
                            "\"libraryfolders\"\n{\n" + library_entry(0, steam) + library_entry(1, second) + "}\n");

        // The game closed: the manifest of the game decides.
        wine_prefix::PrefixChoice choice = wine_prefix::choose_prefix();
        QCOMPARE(QString::fromStdString(choice.path.value_or("")), fm26_pfx);
        QVERIFY2(joined(choice.notes).contains("app 3551340"), qPrintable(joined(choice.notes)));
        fm_paths::DataDir found = fm_paths::_resolve_data_dir();
        QCOMPARE(found.data_dir, docs + "/Sports Interactive/Football Manager 26");
        QVERIFY2(found.warnings.join(" | ").contains("Wine prefix " + fm26_pfx),
                 qPrintable(found.warnings.join(" | ")));

        // Without the manifests the prefix holding the game's folder still
        // beats the older edition's, which sorts first.
        QFile::remove(second + "/steamapps/appmanifest_3551340.acf");
        QCOMPARE(prefix_dir(), fm26_pfx);
        // Only the older edition's prefix left: taken, and the warning says so.
        QDir(second).removeRecursively();
        choice = wine_prefix::choose_prefix();
        QCOMPARE(QString::fromStdString(choice.path.value_or("")), steam + "/steamapps/compatdata/2252570/pfx");
        QVERIFY2(joined(choice.notes).contains("Football Manager 2024, which may belong to another edition"),
                 qPrintable(joined(choice.notes)));
        install_app(second, "3551340", "Football Manager 26");

        // A damaged library list: the libraries before the damage are still
        // searched, and the warning names the file.
        TempUserDirs::write(steam + "/steamapps/libraryfolders.vdf",
                            "\"libraryfolders\"\n{\n" + library_entry(0, second) + "\t\"1\"\n\t{\n\t\t\"path\"\t\"/mn");
        choice = wine_prefix::choose_prefix();
        QCOMPARE(QString::fromStdString(choice.path.value_or("")), fm26_pfx);
        QVERIFY2(joined(choice.notes).contains("libraryfolders.vdf is damaged"), qPrintable(joined(choice.notes)));

        // The game running: its own prefix, whatever Steam's files say, and
        // even when the older edition, started first, runs beside it.
        qputenv("STEAM_COMPAT_DATA_PATH", (steam + "/steamapps/compatdata/2252570").toUtf8());
        FmSim older(FmSim::career({"--no-window", "--edition", "Football Manager 2024"}));
        qunsetenv("STEAM_COMPAT_DATA_PATH");
        QVERIFY(older.ready());
        const QString own = _dirs->root() + "/wine-fm26";
        QDir().mkpath(own + "/drive_c/users/steamuser/Documents/Sports Interactive/Football Manager 26");
        for (const char* var : {"STEAM_COMPAT_DATA_PATH", "WINEPREFIX"}) {
            const QString value = QByteArray(var) == "WINEPREFIX" ? own : second + "/steamapps/compatdata/3551340";
            const QString expected = QByteArray(var) == "WINEPREFIX" ? own : fm26_pfx;
            qputenv(var, value.toUtf8());
            FmSim game(FmSim::career({"--no-window"}));
            qunsetenv(var);
            QVERIFY(game.ready());
            choice = wine_prefix::choose_prefix();
            QCOMPARE(QString::fromStdString(choice.path.value_or("")), expected);
            QVERIFY2(joined(choice.notes).contains("the running game (process " + QString::number(game.pid())),
                     qPrintable(joined(choice.notes)));
            found = fm_paths::_resolve_data_dir();
            QCOMPARE(found.data_dir,
                     expected + "/drive_c/users/steamuser/Documents/Sports Interactive/Football Manager 26");
        }
    }

    void prefix_of_the_running_game() {
        // A program named fm.exe started the way Proton starts a game.
        const QString fake = _dirs->root() + "/bin/fm.exe";
        QDir().mkpath(_dirs->root() + "/bin");
        QVERIFY(QFile::copy("/bin/sleep", fake));
        const QString compat = _dirs->root() + "/compat/42";
        QDir().mkpath(compat + "/pfx/drive_c");
        QProcess game;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("WINEPREFIX");
        env.insert("STEAM_COMPAT_DATA_PATH", compat);
        game.setProcessEnvironment(env);
        game.start(fake, {"30"});
        QVERIFY(game.waitForStarted());
        const QString found = prefix_dir();
        const auto running = fm_paths::_fm_running();
        game.kill();
        game.waitForFinished();
        QCOMPARE(found, compat + "/pfx");
        QCOMPARE(running, std::optional<bool>(true));
    }
};

QTEST_GUILESS_MAIN(TstWinePrefix)
#include "tst_wine_prefix.moc"
