// Every reader against hostile memory that keeps changing under it, and
// against a game that ends in the middle of a pass: no crash, no hang, and
// only empty, absent or error answers where nothing sound can be read.
#include <QElapsedTimer>
#include <QtTest>
#include <future>

#include "fm_sim.h"
#include "game/fm26_roster_all.h"
#include "game/fm_demographics.h"
#include "game/team_roster.h"

class TstGameHostile : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { person_db::release_region_cache(); }

    void readers_survive_hostile_memory_data() {
        QTest::addColumn<int>("seed");
        for (int seed = 1; seed <= 8; ++seed) {
            QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed;
        }
    }
    void readers_survive_hostile_memory() {
        QFETCH(int, seed);
        FmSim sim(FmSim::career({"--hostile", QString::number(seed)}));
        QVERIFY(sim.ready());
        QElapsedTimer clock;
        clock.start();
        // Uids of the career and of the hostile fake records (1000000 up).
        for (const std::int64_t uid : {2002066606ll, 1000031ll, 1000000ll + seed, 1000500ll, 1100003ll}) {
            PersonDBFM26 db(sim.pid());
            const ojson r = person_db::to_json(db.read(uid));
            QCOMPARE(r["uid"].get<std::int64_t>(), uid);
            if (r.contains("name")) {
                QVERIFY(!r["name"].get<std::string>().empty());
            }
            if (r.contains("languages")) {
                QVERIFY(r["languages"].size() <= 24);
            }
            const ojson d = fm_demographics::to_json(fm_demographics::read_demographics(sim.pid(), uid));
            QVERIFY(d.is_object());
            const ojson t = team_roster::to_json(team_roster::scan_team(uid, sim.pid()));
            QVERIFY(t.contains("error") || t["count"].get<int>() >= team_roster::MIN_SQUAD);
            const team_roster::ClubInfo c = team_roster::current_club(uid, sim.pid());
            if (c.club_name) {
                QVERIFY(team_roster::_club_name_ok(*c.club_name));
            }
            person_db::release_region_cache();
        }
        const auto players = fm26_roster_all::list_loaded_players(sim.pid());
        for (const auto& [uid, name] : players) {
            QVERIFY(fm26_roster_all::_plausible_name(name));
        }
        // The career's own records are still found among the noise.
        QVERIFY(std::any_of(players.begin(), players.end(), [](const auto& p) { return p.first == 2002066606u; }));
        fm26_roster_all::uid_for_index(5001, sim.pid());
        QVERIFY2(clock.elapsed() < 60000, "the readers took too long");
    }

    void a_game_that_ends_mid_pass() {
        FmSim sim(FmSim::career({"--pad-gib", "0.5"}));
        QVERIFY(sim.ready());
        const int pid = sim.pid();
        auto list = std::async(std::launch::async, [pid] { return fm26_roster_all::list_loaded_players(pid); });
        auto team = std::async(std::launch::async, [pid] { return team_roster::scan_team(1100003, pid); });
        auto index = std::async(std::launch::async, [pid] { return fm26_roster_all::uid_for_index(5001, pid); });
        QTest::qWait(30);
        sim.stop();
        QVERIFY(list.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
        QVERIFY(team.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
        QVERIFY(index.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
        list.get();
        const team_roster::SquadScan s = team.get();
        QVERIFY(s.error || !s.uids.empty());
        index.get();
        // Afterwards the process is gone: the readers answer their empty forms.
        QVERIFY(fm26_roster_all::uid_for_index(5001, pid).first == std::nullopt);
        QVERIFY(team_roster::scan_team(1100003, pid).error.has_value());
        QVERIFY(team_roster::current_club(1100003, pid).empty());
    }
};

QTEST_GUILESS_MAIN(TstGameHostile)
#include "tst_game_hostile.moc"
