// Demographics assembly against fm-sim's test career.
#include <QtTest>

#include "fm_sim.h"
#include "game/fm_demographics.h"

using fm_demographics::MemoryDemographics;

class TstDemographics : public QObject {
    Q_OBJECT
    std::unique_ptr<FmSim> sim;

    MemoryDemographics read(std::int64_t uid) { return fm_demographics::read_demographics(sim->pid(), uid); }

private slots:
    void initTestCase() {
        sim = std::make_unique<FmSim>(FmSim::career());
        QVERIFY(sim->ready());
    }
    void cleanupTestCase() { person_db::release_region_cache(); }

    void staff_by_height_data() {
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<bool>("staff");
        QTest::newRow("139") << qint64(1000019) << true;
        QTest::newRow("140") << qint64(1000020) << false;
        QTest::newRow("220") << qint64(1000021) << false;
        QTest::newRow("221") << qint64(1000022) << true;
    }
    void staff_by_height() {
        QFETCH(qint64, uid);
        QTEST(read(uid).is_staff, "staff");
    }

    void skin_words_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("word");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("255") << 255 << QString();
        QTest::newRow("3") << 3 << "fair";
        QTest::newRow("4") << 4 << "light";
        QTest::newRow("9") << 9 << "tan";
        QTest::newRow("11") << 11 << "light brown";
        QTest::newRow("13") << 13 << "brown";
        QTest::newRow("15") << 15 << "dark brown";
        QTest::newRow("16") << 16 << "very dark brown, near-black";
        QTest::newRow("254") << 254 << "very dark brown, near-black";
    }
    void skin_words() {
        QFETCH(int, code);
        QFETCH(QString, word);
        QCOMPARE(fm_demographics::skin_word(code), word.isEmpty() ? std::nullopt : std::optional<QString>(word));
    }

    void skin_from_memory_data() {
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<QString>("word");
        QTest::newRow("255") << qint64(1000023) << QString();
        QTest::newRow("3") << qint64(1000024) << "fair";
        QTest::newRow("4") << qint64(1000025) << "light";
        QTest::newRow("11") << qint64(1000026) << "light brown";
        QTest::newRow("16") << qint64(1000027) << "very dark brown, near-black";
        QTest::newRow("0") << qint64(1000018) << QString();
    }
    void skin_from_memory() {
        QFETCH(qint64, uid);
        QFETCH(QString, word);
        const ojson j = fm_demographics::to_json(read(uid));
        QCOMPARE(j.contains("skin_tone") ? QString::fromStdString(j["skin_tone"].get<std::string>()) : QString(), word);
    }

    void a_person_with_a_squad_and_club() {
        const ojson j = fm_demographics::to_json(read(1100005));
        QCOMPARE(j["club_name"], "Real Madrid");
        QCOMPARE(j["club"], "Real Madrid");
        QCOMPARE(j["club_colours"], ojson::array({"white (#FFFFFF)", "blue (#000080)"}));
        QCOMPARE(j["club_primary_rgb"], ojson::array({255, 255, 255}));
        QCOMPARE(j["club_secondary_rgb"], ojson::array({0, 0, 128}));
        QCOMPARE(j["attributes"], j["personality_attrs"]);
        QCOMPARE(j["is_staff"], false);
    }

    void no_squad_in_memory_leaves_out_every_club_field() {
        const ojson j = fm_demographics::to_json(read(2002066606));
        for (const char* k : {"club_name", "club", "club_colours", "club_primary_rgb", "club_secondary_rgb"}) {
            QVERIFY2(!j.contains(k), k);
        }
        QCOMPARE(j["name"], "Andrés Iniesta");
        QCOMPARE(j["skin_tone"], "tan");
        QCOMPARE(j["languages"], ojson::array({"Spanish", "Catalan", "Basque"}));
    }

    void the_same_demographics_under_wine() {
        if (!FmSim::wine_missing().isEmpty()) {
            QSKIP(qPrintable(FmSim::wine_missing()));
        }
        // Below 4 GiB, among the reservations Wine keeps there.
        FmSim wine(FmSim::career({"--arena-base", "0x10000000"}), FmSim::Run::wine);
        QVERIFY(wine.ready());
        for (const std::int64_t uid : {1100005ll, 2002066606ll}) {
            QCOMPARE(fm_demographics::to_json(fm_demographics::read_demographics(wine.pid(), uid)),
                     fm_demographics::to_json(read(uid)));
        }
        person_db::release_region_cache(wine.pid());
    }

    void no_personality_map() {
        const ojson j = fm_demographics::to_json(read(1000011));
        QVERIFY(!j.contains("attributes"));
        QVERIFY(!j.contains("personality"));
    }

    void error_forms() {
        QCOMPARE(fm_demographics::to_json(read(1234567)), ojson({{"uid", 1234567}, {"error", "record not found"}}));
        QCOMPARE(fm_demographics::to_json(fm_demographics::read_demographics(sim->pid(), std::nullopt)),
                 ojson({{"error", "no current player uid"}}));
    }
};

QTEST_GUILESS_MAIN(TstDemographics)
#include "tst_demographics.moc"
