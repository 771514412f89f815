// The screen reading with no game running: it must say so, not guess.
#include <QtTest>

#include "game/fm26_live.h"

class TstScreenNoGame : public QObject {
    Q_OBJECT

private slots:
    void says_the_game_is_not_running() {
        const fm26_live::PlayerInfo info = fm26_live::current_player_info();
        QCOMPARE(info.error.value_or(QString()), QStringLiteral("FM26 not running"));
        QVERIFY(!info.uid && !info.name && !info.hint);
        QVERIFY(!fm26_live::current_uid());
    }
};

QTEST_GUILESS_MAIN(TstScreenNoGame)
#include "tst_screen_no_game.moc"
