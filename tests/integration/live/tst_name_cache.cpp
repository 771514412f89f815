// The cache of names read from the game's memory: one game process at a
// time, 512 names kept and the oldest dropped first. A name still cached is
// answered after its game has ended; a dropped one is not.
#include <QJsonArray>
#include <QtTest>

#include "game/fm26_live.h"
#include "live_game.h"

class TstNameCache : public QObject {
    Q_OBJECT
    static constexpr int NO_PROCESS = 2147483000;  // above any pid the kernel hands out

    static std::vector<qint64> uids_of(const LiveGame& game) {
        std::vector<qint64> out;
        for (const QString& uid : game.first_line().value("anchors").toObject().keys()) {
            out.push_back(uid.toLongLong());
        }
        return out;
    }

private slots:
    void drops_the_oldest_name_and_empties_on_a_new_pid() {
        LiveGame game({"--synthetic", "600", "--no-window", "--print-layout"});
        QVERIFY(game.ready());
        const std::vector<qint64> uids = uids_of(game);
        QVERIFY(uids.size() >= 514);
        const int pid = game.pid();
        for (size_t i = 0; i < 514; ++i) {
            QVERIFY2(fm26_live::_name_for(uids[i], pid), qPrintable(QString::number(uids[i])));
        }
        const auto second = fm26_live::_name_for(uids[1], pid);
        game.stop();
        // From here on only the cache can answer for this pid.
        QVERIFY(!fm26_live::_name_for(uids[0], pid));
        QCOMPARE(fm26_live::_name_for(uids[1], pid), second);
        QVERIFY(fm26_live::_name_for(uids[513], pid));
        // Another process empties it (one that cannot exist: nothing to read).
        QVERIFY(!fm26_live::_name_for(uids[1], NO_PROCESS));
        QVERIFY(!fm26_live::_name_for(uids[513], pid));
    }
};

QTEST_GUILESS_MAIN(TstNameCache)
#include "tst_name_cache.moc"
