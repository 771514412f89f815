// The on-screen detection end to end: fm-sim's game window on the virtual
// display, captured, recognised and confirmed against the game's memory.
#include <QtTest>

#include "game/fm26_live.h"
#include "live_game.h"
#include "platform/window.h"
#include "temp_user_dirs.h"

class TstScreenReading : public QObject {
    Q_OBJECT

    // Under Wine a window's capture is what the X server shows of it: the
    // system draws no covered window into a bitmap (Windows does, through
    // PrintWindow), so the Windows suite's runner says so.
    static bool covered_windows_cannot_be_captured() { return qEnvironmentVariableIsSet("KOVRAL_NO_COVERED_CAPTURE"); }

private slots:
    void reads_the_person_on_screen_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        QTest::newRow("confirmed") << QByteArray("show 2002066606") << qint64(2002066606) << "Andrés Iniesta"
                                   << QString();
        // The header shows the surname alone: the first name is too short to count.
        QTest::newRow("surname only") << QByteArray("show 2000412345") << qint64(2000412345) << "Jo Kristiansen"
                                      << QString();
        QTest::newRow("no first name") << QByteArray("show 85028014") << qint64(85028014) << "Casemiro" << QString();
        QTest::newRow("database person") << QByteArray("show 7458500") << qint64(7458500) << "Sergio Busquets"
                                         << QString();
        QTest::newRow("uid unknown to memory")
            << QByteArray("header Jan Novák (ID: 2087654321)") << qint64(0) << QString() << "unconfirmed_player";
        QTest::newRow("no header") << QByteArray("hide") << qint64(0) << QString() << "enable_show_ids";
    }
    void reads_the_person_on_screen() {
        QFETCH(QByteArray, command);
        QFETCH(qint64, uid);
        QFETCH(QString, name);
        QFETCH(QString, hint);
        if (!_game) {
            _game = std::make_unique<LiveGame>(LiveGame::career());
        }
        QVERIFY(_game->ready());
        QVERIFY(_game->first_line().value("window").toBool());
        const QJsonObject answer = _game->send(command);
        QVERIFY2(!answer.contains("error"), qPrintable(answer.value("error").toString()));
        const fm26_live::PlayerInfo info = fm26_live::current_player_info(_game->pid());
        QVERIFY2(!info.error, qPrintable(info.error.value_or(QString())));
        QCOMPARE(info.resolved_via, QStringLiteral("ocr"));
        QVERIFY(!info.via);
        QCOMPARE(info.uid.value_or(0), uid);
        QCOMPARE(info.name.value_or(QString()), name);
        QCOMPARE(info.hint.value_or(QString()), hint);
        if (uid != 0) {
            QCOMPARE(fm26_live::current_uid(_game->pid()).value_or(0), uid);
        }
    }

    // Another program's window over the header changes nothing: the capture
    // reads the game's own content.
    void reads_a_covered_window() {
        if (covered_windows_cannot_be_captured()) {
            QSKIP("this system captures no covered window");
        }
        LiveGame game(LiveGame::career({"--show", "2002066606"}));
        QVERIFY(game.ready());
        QVERIFY(game.send("cover 0 0 1920 1080").contains("cover"));
        const auto info = fm26_live::current_player_info(game.pid());
        QCOMPARE(info.uid.value_or(0), qint64(2002066606));
        QCOMPARE(info.name.value_or(QString()), QStringLiteral("Andrés Iniesta"));
    }

    // A game's window ends with the game, and the next game's window often
    // gets the same id from the display server: the next game, covered, must
    // still be read whole, not as whatever covers it.
    void reads_the_covered_window_of_the_next_game() {
        if (covered_windows_cannot_be_captured()) {
            QSKIP("this system captures no covered window");
        }
        std::optional<std::uint64_t> last;
        bool reused = false;
        for (const qint64 uid : {qint64(2002066606), qint64(7458500), qint64(85028014)}) {
            LiveGame game(LiveGame::career({"--show", QString::number(uid)}));
            QVERIFY(game.ready());
            QVERIFY(game.send("cover 0 0 1920 1080").contains("cover"));
            const auto hwnd = window::_hwnd_for_pid(game.pid());
            QVERIFY(hwnd.has_value());
            reused = reused || hwnd == last;
            last = hwnd;
            QCOMPARE(fm26_live::current_player_info(game.pid()).uid.value_or(0), uid);
        }
        if (!reused) {
            qInfo("the display server gave each game's window a new id this time");
        }
    }

    void reads_a_resized_window() {
        LiveGame game(LiveGame::career({"--show", "2002066606", "--size", "1280x720"}));
        QVERIFY(game.ready());
        QCOMPARE(game.send("resize 1600 900").value("width").toInt(), 1600);
        QCOMPARE(fm26_live::current_player_info(game.pid()).uid.value_or(0), qint64(2002066606));
    }

    void a_game_without_window_asks_for_the_ids() {
        LiveGame game(LiveGame::career({"--no-window"}));
        QVERIFY(game.ready());
        QVERIFY(!game.first_line().value("window").toBool());
        const auto info = fm26_live::current_player_info(game.pid());
        QVERIFY(!info.uid && !info.name && !info.error);
        QCOMPARE(info.hint.value_or(QString()), QStringLiteral("enable_show_ids"));
        QVERIFY(!fm26_live::current_uid(game.pid()));
    }

    // The bridge names the shown person's row and stays fresh while they are shown.
    void writes_the_bridge_file() {
        TempUserDirs dirs;
        LiveGame shown(LiveGame::career());
        QVERIFY(shown.ready());
        const QString path = dirs.app_dir() + "/current_player.txt";
        QCOMPARE(shown.send("bridge 2002066606").value("bridge").toString(), path);
        QCOMPARE(TempUserDirs::read(path), QByteArray("idx:5001"));
        const QDateTime first = QFileInfo(path).lastModified();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).lastModified() > first, 5000);
        QVERIFY(shown.send("show 7458500").contains("shown"));
        const QDateTime last = QFileInfo(path).lastModified();
        QTest::qWait(2500);
        QCOMPARE(QFileInfo(path).lastModified(), last);
        QCOMPARE(shown.send("bridge 1").value("error").toString(), QStringLiteral("no person 1"));
    }

    void cleanupTestCase() { _game.reset(); }

private:
    std::unique_ptr<LiveGame> _game;
};

QTEST_GUILESS_MAIN(TstScreenReading)
#include "tst_screen_reading.moc"
