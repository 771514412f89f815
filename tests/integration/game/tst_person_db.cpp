// The person record reader against fm-sim's test career: the record check,
// every decode rule, the game date and the shared region snapshot.
#include <QtTest>
#include <thread>

#include "common/errors.h"
#include "fm_sim.h"
#include "game/person_db_array_fm26.h"
#include "json_compare.h"
#include "temp_user_dirs.h"

using person_db::PersonRecord;

class TstPersonDb : public QObject {
    Q_OBJECT
    std::unique_ptr<FmSim> sim;
    std::unique_ptr<TempUserDirs> dirs;

    PersonRecord read(std::int64_t uid) {
        PersonDBFM26 db(sim->pid());
        return db.read(uid);
    }

private slots:
    void initTestCase() {
        dirs = std::make_unique<TempUserDirs>();
        sim = std::make_unique<FmSim>(FmSim::career());
        QVERIFY(sim->ready());
    }
    void cleanupTestCase() {
        person_db::release_region_cache();
        sim.reset();
    }

    void a_process_that_cannot_be_opened() {
        try {
            PersonDBFM26 db(0x3FFFFFFF);
            QFAIL("opened");
        } catch (const OperationError& e) {
            QVERIFY(e.message().startsWith("OpenProcess failed pid=1073741823 err="));
        }
    }

    void find_record_data() {
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<int>("expected");  // index into the uid's anchors, -1 for none, -2 for the real record
        QTest::newRow("a plain record") << qint64(2002066606) << -2;
        QTest::newRow("a decoy pair before the real record") << qint64(1000030) << -2;
        QTest::newRow("an end-of-region occurrence before the real record") << qint64(1000032) << -2;
        QTest::newRow("every occurrence fails: the first") << qint64(1000031) << 0;
        QTest::newRow("birth year 1899 fails the check") << qint64(1000005) << 0;
        QTest::newRow("birth year 2101 fails the check") << qint64(1000006) << 0;
        QTest::newRow("no occurrence") << qint64(1234567) << -1;
        QTest::newRow("beyond 32 bits") << qint64(0x100000000ll + 2002066606) << -1;
    }
    void find_record() {
        QFETCH(qint64, uid);
        QFETCH(int, expected);
        PersonDBFM26 db(sim->pid());
        const auto got = db.find_record(uid);
        if (expected == -1) {
            QCOMPARE(got, std::nullopt);
        } else if (expected == -2) {
            QCOMPARE(got, std::optional<std::uint64_t>(sim->anchor(static_cast<std::uint32_t>(uid))));
        } else {
            QCOMPARE(got, std::optional<std::uint64_t>(sim->anchors(static_cast<std::uint32_t>(uid))[expected]));
        }
    }

    void a_whole_record() {
        const PersonRecord r = read(2002066606);
        QCOMPARE(r.error, std::nullopt);
        QCOMPARE(r.name, std::optional<QString>("Andrés Iniesta"));
        QCOMPARE(r.first_name, std::optional<QString>("Andrés"));
        QCOMPARE(r.nationality, std::optional<QString>("Spain"));
        QCOMPARE(r.nation_adjective, std::optional<QString>("Spanish"));
        QCOMPARE(r.birth_city, std::optional<QString>("Fuentealbilla"));
        QCOMPARE(r.birth_region, std::optional<QString>("Community of Madrid"));
        QCOMPARE(r.height_cm, std::optional<int>(171));
        QCOMPARE(r.birth_year, std::optional<int>(1984));
        QCOMPARE(r.dob, std::optional<QString>("1984-05-11"));
        QCOMPARE(r.age, std::optional<int>(41));
        QCOMPARE(r.sex, std::optional<QString>("male"));
        QVERIFY(r.personality_attrs);
        QCOMPARE(r.personality_attrs->size(), std::size_t(8));
        QCOMPARE(r.personality_attrs->front(), std::make_pair(QString("adaptability"), 12));
        QCOMPARE(r.personality_attrs->back(), std::make_pair(QString("controversy"), 5));
        QCOMPARE(r.languages, std::optional<QStringList>({"Spanish", "Catalan", "Basque"}));
        QCOMPARE(r.primary_language, std::optional<QString>("Spanish"));
        QCOMPARE(r.skin_raw, std::optional<int>(8));
        QCOMPARE(r.hair_colour, std::nullopt);
        QCOMPARE(r.hair_length, std::optional<QString>("short"));
        const ojson j = person_db::to_json(r);
        QCOMPARE(j.begin().key(), std::string("uid"));
        QVERIFY(!j.contains("hair_colour"));
    }

    void not_found_is_the_error_form() {
        const ojson j = person_db::to_json(read(1234567));
        QCOMPARE(j, ojson({{"uid", 1234567}, {"error", "record not found"}}));
    }

    void a_failing_record_is_mostly_absent() {
        const PersonRecord r = read(1000031);
        QCOMPARE(r.error, std::nullopt);
        QCOMPARE(r.name, std::nullopt);
        QCOMPARE(r.nationality, std::nullopt);
        QCOMPARE(r.dob, std::nullopt);
    }

    void birth_dates_data() {
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<QString>("dob");
        QTest::addColumn<int>("age");
        QTest::newRow("day 0") << qint64(1000007) << QString() << -1;
        QTest::newRow("day 366 of 2003") << qint64(1000008) << "2004-01-01" << 21;
        QTest::newRow("born on the game date") << qint64(1000009) << "2000-08-01" << 25;
        QTest::newRow("born the day after") << qint64(1000010) << "2000-08-02" << 24;
        QTest::newRow("year 1899") << qint64(1000005) << QString() << -1;
        QTest::newRow("year 2101") << qint64(1000006) << QString() << -1;
        QTest::newRow("born in 1939") << qint64(1000004) << "1939-04-10" << 86;
    }
    void birth_dates() {
        QFETCH(qint64, uid);
        QFETCH(QString, dob);
        QFETCH(int, age);
        const PersonRecord r = read(uid);
        QCOMPARE(r.dob, dob.isEmpty() ? std::nullopt : std::optional<QString>(dob));
        QCOMPARE(r.age, age < 0 ? std::nullopt : std::optional<int>(age));
    }

    void game_date_from_the_settings_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("age");
        QTest::newRow("a later date") << QByteArray(R"({"game_date": "2031-07-31"})") << 30;
        QTest::newRow("the birthday itself") << QByteArray(R"({"game_date": "2031-08-01"})") << 31;
        QTest::newRow("a day the month lacks still compares") << QByteArray(R"({"game_date": "2031-02-31"})") << 30;
        QTest::newRow("month 13") << QByteArray(R"({"game_date": "2031-13-01"})") << 25;
        QTest::newRow("year 1899") << QByteArray(R"({"game_date": "1899-08-01"})") << 25;
        QTest::newRow("not a text") << QByteArray(R"({"game_date": 20310801})") << 25;
        QTest::newRow("two parts") << QByteArray(R"({"game_date": "2031-08"})") << 25;
        QTest::newRow("a damaged file") << QByteArray("{\"game_date\": ") << 25;
        QTest::newRow("before the birth") << QByteArray(R"({"game_date": "1999-01-01"})") << -2;
    }
    void game_date_from_the_settings() {
        QFETCH(QByteArray, config);
        QFETCH(int, age);
        TempUserDirs::write(dirs->config(), config);
        const PersonRecord r = read(1000009);
        QFile::remove(dirs->config());
        QCOMPARE(r.age, std::optional<int>(age));
    }

    void personality_is_all_or_nothing_data() {
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<bool>("present");
        QTest::newRow("all 10") << qint64(1000001 + 29) << true;
        QTest::newRow("a 0") << qint64(1000011) << false;
        QTest::newRow("a 21") << qint64(1000012) << false;
    }
    void personality_is_all_or_nothing() {
        QFETCH(qint64, uid);
        QTEST(read(uid).personality_attrs.has_value(), "present");
    }

    void names() {
        const PersonRecord long_names = read(1000013);
        QCOMPARE(long_names.first_name, std::optional<QString>(QString(48, 'A')));  // 48 bytes
        QCOMPARE(long_names.last_name, std::nullopt);                               // 49 bytes
        QCOMPARE(long_names.name, std::optional<QString>(QString(48, 'A')));
        const PersonRecord bad = read(1000014);
        QCOMPARE(bad.first_name, std::nullopt);  // invalid UTF-8
        QCOMPARE(bad.name, std::optional<QString>("Ødegaard"));
    }

    void languages_data() {
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("primary");
        QTest::newRow("30 entries: at most 24 are read") << qint64(1000015) << 24 << "Lang24";
        QTest::newRow("equal largest shares: the first") << qint64(1000016) << 3 << "Alpha";
        QTest::newRow("one language") << qint64(1000001) << 1 << "English";
    }
    void languages() {
        QFETCH(qint64, uid);
        QFETCH(int, count);
        const PersonRecord r = read(uid);
        QVERIFY(r.languages);
        QCOMPARE(r.languages->size(), count);
        QTEST(r.primary_language.value_or(QString()), "primary");
    }

    void sex_hair_skin_and_region() {
        const PersonRecord f = read(1000017);
        QCOMPARE(f.sex, std::optional<QString>("female"));
        QCOMPARE(f.hair_length, std::nullopt);  // code 1
        QCOMPARE(read(1000018).skin_raw, std::nullopt);
        const PersonRecord nowhere = read(1000041);
        QCOMPARE(nowhere.birth_city, std::optional<QString>("Nowhere"));
        QCOMPARE(nowhere.birth_region, std::nullopt);
    }

    void names_read_together_equal_names_read_one_by_one() {
        // Every record and decoy of the career: lying lengths, invalid UTF-8,
        // 48 and 49 bytes, missing parts, pointers to nowhere.
        PersonDBFM26 db(sim->pid());
        std::vector<std::uint64_t> anchors;
        const QJsonObject all = sim->layout().value("anchors").toObject();
        for (auto it = all.begin(); it != all.end(); ++it) {
            for (const QJsonValue& a : it.value().toArray()) {
                anchors.push_back(static_cast<std::uint64_t>(a.toDouble()));
            }
        }
        anchors.push_back(0);
        anchors.push_back(0x10);
        const auto together = db._full_names(anchors);
        QCOMPARE(together.size(), anchors.size());
        for (std::size_t k = 0; k < anchors.size(); ++k) {
            QCOMPARE(together[k], db._full_name(anchors[k]));
        }
    }

    void one_snapshot_within_its_freshness() {
        person_db::release_region_cache();
        PersonDBFM26 db(sim->pid());
        const person_db::SnapshotPtr first = db._cached_regions();
        QVERIFY(first->bytes() > 0 && first->covered > first->bytes());
        QCOMPARE(db._cached_regions(), first);
        person_db::release_region_cache(sim->pid());
        const person_db::SnapshotPtr second = db._cached_regions();
        QVERIFY(second != first);
        // The released snapshot stays whole for whoever still holds it.
        QCOMPARE(first->index.find(2002066606), std::optional<std::uint64_t>(sim->anchor(2002066606)));
    }

    void threads_asking_together_share_one_build() {
        person_db::release_region_cache();
        std::vector<person_db::SnapshotPtr> got(8);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&, i] {
                PersonDBFM26 db(sim->pid());
                got[static_cast<std::size_t>(i)] = db._cached_regions();
                db.read(2002066606);
            });
        }
        for (auto& t : threads) {
            t.join();
        }
        for (const auto& s : got) {
            QCOMPARE(s, got[0]);
        }
    }
};

QTEST_GUILESS_MAIN(TstPersonDb)
#include "tst_person_db.moc"
