// Finding the Wine prefix of the game: the variable, the running game's
// environment, a Proton prefix in a Steam library, Wine's default; and the
// game probe.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "install/fm_paths.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/wine_prefix.h"
#include "temp_user_dirs.h"

namespace {

QString prefix_dir() {
    return QString::fromStdString(wine_prefix::prefix_dir().value_or("<none>"));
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
