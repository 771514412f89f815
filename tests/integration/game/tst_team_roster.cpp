// The squad and club reader against fm-sim's test career.
#include <QtTest>

#include "fm_sim.h"
#include "game/person_db_array_fm26.h"
#include "game/team_roster.h"
#include "json_compare.h"

using team_roster::Rgb;

// Runs the squad scan and the club lookup on one simulated career and compares the answers with
// fixed rows. initTestCase starts the simulator and the tests pass its pid to team_roster; the
// cache test also starts a second one. The club cache is global state in team_roster, so that test
// clears it under its lock first and the others do not rely on what it holds.
class TstTeamRoster : public QObject {
    Q_OBJECT
    std::unique_ptr<FmSim> sim;

private slots:
    // Qt Test runs no test function after a failure here, so the tests can use sim->pid() without
    // checking readiness again.
    void initTestCase() {
        sim = std::make_unique<FmSim>(FmSim::career());
        QVERIFY(sim->ready());
    }
    void cleanupTestCase() { person_db::release_region_cache(); }

    // A count of -1 selects the error column. A count with an empty club means that the scan
    // succeeds but finds no club name.
    void scan_team_data() {
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<int>("count");  // -1: an error
        QTest::addColumn<QString>("club");
        QTest::addColumn<QString>("error");
        const QString no_list = "no squad list loaded — open the team's Squad screen in FM26";
        QTest::newRow("slots at bases and anchors, a duplicate slot, a decoy club first")
            << qint64(1100003) << 20 << "Real Madrid" << QString();
        QTest::newRow("a slot that points at the anchor is no referrer")
            << qint64(1100002) << -1 << QString() << no_list;
        QTest::newRow("a run of 7") << qint64(1200001) << -1 << QString() << no_list;
        // With the rows of 7, 10 and 51 this brackets the accepted lengths: 10 and 45 pass, 7 and
        // 51 are refused.
        QTest::newRow("a run of 45") << qint64(1300001) << 45 << "Forty Five FC" << QString();
        QTest::newRow("a run of 51") << qint64(1400001) << -1 << QString() << no_list;
        // The run no longer starts where the team object's list does: no club.
        QTest::newRow("after the low uid that splits the run") << qint64(1500010) << 14 << QString() << QString();
        // The low uid 999999 cuts one stretch of slots in two: 14 after it are enough for a squad,
        // 5 before it are not.
        QTest::newRow("before it: 5 slots") << qint64(1500001) << -1 << QString() << no_list;
        QTest::newRow("the low uid itself") << qint64(999999) << -1 << QString() << no_list;
        QTest::newRow("a club whose name is refused") << qint64(1600001) << 10 << QString() << QString();
        QTest::newRow("no team object") << qint64(1900001) << 10 << QString() << QString();
        QTest::newRow("no squad at all") << qint64(2002066606) << -1 << QString() << no_list;
        // A uid without a record gets its own message, unlike the row above, where the person
        // exists but stands in no squad.
        QTest::newRow("no record") << qint64(1234567) << -1 << QString() << "couldn't locate that player in memory";
    }
    // An expected error ends the check early, as members and club carry no expectation then. An
    // empty club stands for std::nullopt, so a scan that returned an empty string instead would
    // fail.
    void scan_team() {
        QFETCH(qint64, uid);
        QFETCH(int, count);
        QFETCH(QString, club);
        QFETCH(QString, error);
        const team_roster::SquadScan s = team_roster::scan_team(uid, sim->pid());
        if (count < 0) {
            QCOMPARE(s.error, std::optional<QString>(error));
            return;
        }
        QCOMPARE(s.error, std::nullopt);
        QCOMPARE(static_cast<int>(s.uids.size()), count);
        QCOMPARE(s.club_name, club.isEmpty() ? std::nullopt : std::optional<QString>(club));
        const ojson j = team_roster::to_json(s);
        QCOMPARE(j["count"].get<int>(), count);
    }

    // The scan starts from the third member yet must return the whole run, from 1100001 to
    // 1100020, and not just the slots after the one it was asked for.
    void scan_team_members_and_colours() {
        const team_roster::SquadScan s = team_roster::scan_team(1100003, sim->pid());
        QCOMPARE(s.uids.front(), 1100001u);
        QCOMPARE(s.uids.back(), 1100020u);
        // Each digit of the uid becomes a letter counted from a = 0, so 1100003 gives "bbaaaad"
        // behind the M.
        QCOMPARE(s.names.at(1100003), std::optional<QString>("Squad Mbbaaaad"));  // the digits as letters
        QCOMPARE(s.club_colours, (std::vector<QString>{"white (#FFFFFF)", "blue (#000080)"}));
    }

    void scan_team_errors() {
        QCOMPARE(team_roster::scan_team(std::nullopt, sim->pid()).error,
                 std::optional<QString>("Pick a player first, then Scan their team."));
        // The pid is 1073741823 in decimal, which the message must quote. Only the start of the
        // message is compared.
        const auto unreadable = team_roster::scan_team(1100003, 0x3FFFFFFF).error;
        QVERIFY(unreadable && unreadable->startsWith("FM26 not readable (OpenProcess failed pid=1073741823"));
    }

    // A run is read through a window of 60 slots of 8 bytes to either side of the starting slot.
    // From slot 65 that gives 60 + 1 + 60 = 121 members beginning at slot 5; from slot 0 nothing
    // lies before, so 1 + 60 = 61 remain.
    void the_window_cuts_a_long_list() {
        PersonDBFM26 db(sim->pid());
        const std::uint64_t begin = sim->squad_begin("LONG");
        const auto middle = team_roster::_squad_run(db, begin + 8 * 65);
        QVERIFY(middle);
        QCOMPARE(middle->members.size(), std::size_t(121));
        QCOMPARE(middle->begin, begin + 8 * 5);
        const auto first = team_roster::_squad_run(db, begin);
        QVERIFY(first);
        QCOMPARE(first->members.size(), std::size_t(61));
        QCOMPARE(first->begin, begin);
        // Even the cut run of 61 is longer than the 51 slots refused above, so cutting must not
        // turn a long list into a valid squad.
        QCOMPARE(team_roster::scan_team(1800001, sim->pid()).error,
                 std::optional<QString>("no squad list loaded — open the team's Squad screen in FM26"));
    }

    void current_club_data() {
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<QString>("club");  // empty: an empty answer
        QTest::addColumn<QStringList>("colours");
        QTest::newRow("a squad of 20") << qint64(1100005) << "Real Madrid"
                                       << QStringList{"white (#FFFFFF)", "blue (#000080)"};
        // The upper limit is tighter than in scan_team, which accepts this same run of 45.
        QTest::newRow("a run of 45 is too long") << qint64(1300002) << QString() << QStringList();
        QTest::newRow("a primary colour that is not solid")
            << qint64(1700001) << "Alpha Town" << QStringList{"blue (#0000FF)"};
        // This uid belongs to the 14 slots that scan_team lists without a club; here nothing is
        // left to answer.
        QTest::newRow("a run without its team object") << qint64(1500012) << QString() << QStringList();
        QTest::newRow("no squad") << qint64(2002066606) << QString() << QStringList();
        QTest::newRow("no uid") << qint64(-1) << QString() << QStringList();
    }
    // A uid of -1 is passed on as std::nullopt. The colours are compared by their text, and an
    // empty answer must become an empty JSON object, not one with null fields.
    void current_club() {
        QFETCH(qint64, uid);
        QFETCH(QString, club);
        QFETCH(QStringList, colours);
        const team_roster::ClubInfo c =
            team_roster::current_club(uid < 0 ? std::nullopt : std::optional<std::int64_t>(uid), sim->pid());
        QCOMPARE(c.club_name, club.isEmpty() ? std::nullopt : std::optional<QString>(club));
        QStringList got;
        for (const auto& k : c.club_colours) {
            got << k.text;
        }
        QCOMPARE(got, colours);
        const ojson j = team_roster::to_json(c);
        // Only the row with the colour that is not solid has a single entry. The remaining blue
        // moves up to primary, and the secondary key must be absent.
        if (colours.size() == 1) {
            QCOMPARE(j["club_primary_rgb"], ojson::array({0, 0, 255}));
            QVERIFY(!j.contains("club_secondary_rgb"));
        }
        if (club.isEmpty()) {
            QCOMPARE(j, ojson::object());
        }
    }

    void the_club_cache_holds_the_squad_and_ends_with_the_process() {
        {
            // The lock ends with this block, before current_club is called: a std::mutex must not
            // be locked twice by one thread.
            const std::lock_guard<std::mutex> lock(team_roster::_CLUB_LOCK);
            team_roster::_CLUB_CACHE.clear();
        }
        QCOMPARE(team_roster::current_club(1100006, sim->pid()).club_name, std::optional<QString>("Real Madrid"));
        {
            const std::lock_guard<std::mutex> lock(team_roster::_CLUB_LOCK);
            // Only 1100006 was asked for, so finding the last member of its squad shows that one
            // lookup stores the whole run.
            QVERIFY(team_roster::_CLUB_CACHE.count(1100020) == 1);  // every member of the run
            QVERIFY(team_roster::_CLUB_CACHE.count(1500001) == 0);
        }
        // A new game process: the cache starts empty and answers from the new memory.
        FmSim other(FmSim::career());
        QVERIFY(other.ready());
        // The first simulator still runs, so it is the changed pid that must empty the cache. A
        // run of 45 yields no club and adds no entry, which lets the check below expect an empty
        // cache, with the new pid already noted.
        QCOMPARE(team_roster::current_club(1300001, other.pid()).club_name, std::nullopt);
        {
            const std::lock_guard<std::mutex> lock(team_roster::_CLUB_LOCK);
            QVERIFY(team_roster::_CLUB_CACHE.empty());
            QCOMPARE(team_roster::_CLUB_CACHE_PID, std::optional<int>(other.pid()));
        }
    }

    // Some rows sit on either side of a limit: 40 is black and 41 grey, while the same hue at two
    // strengths gives maroon and red, or navy and blue.
    void colour_words_data() {
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        QTest::addColumn<QString>("word");
        QTest::newRow("black") << 40 << 40 << 40 << "black";
        QTest::newRow("grey") << 41 << 41 << 41 << "grey";
        QTest::newRow("silver") << 200 << 200 << 200 << "silver";
        QTest::newRow("white") << 255 << 255 << 255 << "white";
        QTest::newRow("maroon") << 100 << 0 << 0 << "maroon";
        QTest::newRow("red") << 200 << 0 << 0 << "red";
        QTest::newRow("orange") << 255 << 140 << 0 << "orange";
        QTest::newRow("yellow") << 255 << 215 << 0 << "yellow";
        QTest::newRow("gold") << 200 << 160 << 0 << "gold";
        QTest::newRow("dark green") << 0 << 100 << 0 << "dark green";
        QTest::newRow("teal") << 0 << 128 << 128 << "teal";
        QTest::newRow("navy") << 0 << 0 << 100 << "navy";
        QTest::newRow("blue") << 0 << 0 << 255 << "blue";
        QTest::newRow("sky blue") << 100 << 150 << 255 << "sky blue";
        QTest::newRow("purple") << 128 << 0 << 128 << "purple";
        QTest::newRow("pink") << 255 << 105 << 180 << "pink";
    }
    void colour_words() {
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        // A colour without a word becomes an empty string, which no row expects, so it fails.
        QTEST(team_roster::colour_name(Rgb{r, g, b}).value_or(QString()), "word");
    }
};

QTEST_GUILESS_MAIN(TstTeamRoster)
#include "tst_team_roster.moc"
