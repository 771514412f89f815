// The region snapshot's index against the plain search through the same
// bytes, on fm-sim's test career and on hostile memory: the game's private
// regions are copied once, and both answers come from that one copy, for
// every value that occurs doubled and for uids that occur nowhere. The live
// snapshot of the unchanging career answers the same.
#include <QtTest>

#include "fm_sim.h"
#include "game/person_db_array_fm26.h"
#include "plain_record_search.h"

using plain_record_search::Copy;

namespace {

std::vector<Copy> copy_private(const mem_reader::ProcMem& pm) {
    std::vector<Copy> out;
    for (const mem_reader::Region& r : pm.regions(true)) {
        if (auto bytes = pm.read(r.base, static_cast<std::size_t>(r.size))) {
            out.push_back({r.base, std::move(*bytes)});
        }
    }
    return out;
}

}  // namespace

class TstSnapshotIndex : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { person_db::release_region_cache(); }

    void the_index_answers_as_the_plain_search_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("the test career") << FmSim::career();
        QTest::newRow("hostile memory, seed 3") << FmSim::career({"--hostile", "3"});
        QTest::newRow("hostile memory, seed 7") << FmSim::career({"--hostile", "7"});
    }
    void the_index_answers_as_the_plain_search() {
        QFETCH(QStringList, args);
        FmSim sim(args);
        QVERIFY(sim.ready());
        PersonDBFM26 db(sim.pid());
        const std::vector<Copy> copies = copy_private(*db.pm);
        QVERIFY(!copies.empty());
        const record_index::RecordIndex index(plain_record_search::build(copies, 4096));
        const auto expected = plain_record_search::all(copies);
        QCOMPARE(index.size(), expected.size());
        for (const auto& [value, e] : expected) {
            const auto got = index.entry(value);
            QVERIFY2(got && got->first == e.first && got->accepted == e.accepted,
                     qPrintable(QString("value %1").arg(value)));
        }
        // The lookup, held against the literal search: uids of the career,
        // of the hostile fake records and decoys, and uids that are nowhere.
        std::vector<std::uint32_t> uids = {1000000, 1000003, 1000500, 1000999, 1100003, 0, 1, 1234567, 2599999999u};
        const QJsonObject anchors = sim.layout().value("anchors").toObject();
        for (auto it = anchors.begin(); it != anchors.end() && uids.size() < 40; ++it) {
            uids.push_back(static_cast<std::uint32_t>(it.key().toLongLong()));
        }
        for (const std::uint32_t uid : uids) {
            QCOMPARE(index.find(uid), plain_record_search::find(copies, uid));
        }
        if (!args.contains("--hostile")) {
            // Nothing changes this memory: the live snapshot answers the same.
            for (auto it = anchors.begin(); it != anchors.end(); ++it) {
                const auto uid = static_cast<std::uint32_t>(it.key().toLongLong());
                QCOMPARE(db.find_record(uid), index.find(uid));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TstSnapshotIndex)
#include "tst_snapshot_index.moc"
