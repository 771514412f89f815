// The game link's whole-memory passes against fm-sim padded to gigabytes,
// each set against the raw process_vm_readv throughput of the same regions
// measured in the same run.
//   bench_game_link [GIB] [PERSONS] [SQUADS]     (defaults 4, 200000, 2000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <cstdio>

#include "fm_sim.h"
#include "game/fm26_roster_all.h"
#include "game/person_db_array_fm26.h"
#include "game/team_roster.h"

namespace {

struct Pass {
    double seconds = 0;
    std::uint64_t bytes = 0;
    double gbps() const { return seconds > 0 ? bytes / seconds / 1e9 : 0; }
};

// Every region read chunk by chunk into one reused buffer, nothing scanned.
Pass raw_read(const mem_reader::ProcMem& pm, bool only_private) {
    QElapsedTimer t;
    t.start();
    Pass p;
    std::vector<std::uint8_t> buffer;
    for (const mem_reader::Region& r : pm.regions(only_private)) {
        if (pm.scan_chunks(r, 0, 0, buffer, [](const mem_reader::Chunk&) {})) {
            p.bytes += r.size;
        }
    }
    p.seconds = t.nsecsElapsed() / 1e9;
    return p;
}

void report(const char* what, const Pass& p, const Pass& base) {
    std::printf("%-34s %8.3f s  %6.2f GB/s  ratio to raw read %.3f\n", what, p.seconds, p.gbps(),
                base.gbps() > 0 ? p.gbps() / base.gbps() : 0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString gib = argc > 1 ? argv[1] : "4";
    const QString persons = argc > 2 ? argv[2] : "200000";
    const QString squads = argc > 3 ? argv[3] : "2000";
    QElapsedTimer start;
    start.start();
    FmSim sim({"--synthetic", persons, "--squads", squads, "--pad-gib", gib});
    if (!sim.ready()) {
        std::fprintf(stderr, "fm-sim did not start\n");
        return 1;
    }
    std::printf("fm-sim: %s persons, %s squads, %s GiB of padding, ready in %.1f s\n", qPrintable(persons),
                qPrintable(squads), qPrintable(gib), start.elapsed() / 1000.0);
    PersonDBFM26 db(sim.pid());
    const Pass raw_private = raw_read(*db.pm, true);
    const Pass raw_all = raw_read(*db.pm, false);
    std::printf("%-34s %8.3f s  %6.2f GB/s  (%.2f GiB private)\n", "raw read, private regions", raw_private.seconds,
                raw_private.gbps(), raw_private.bytes / double(1 << 30));
    std::printf("%-34s %8.3f s  %6.2f GB/s  (%.2f GiB readable)\n", "raw read, all readable regions", raw_all.seconds,
                raw_all.gbps(), raw_all.bytes / double(1 << 30));

    QElapsedTimer t;
    t.start();
    const auto players = fm26_roster_all::list_loaded_players(sim.pid());
    report("list_loaded_players", {t.nsecsElapsed() / 1e9, raw_private.bytes}, raw_private);
    std::printf("  %zu persons listed\n", players.size());

    // A squad member: the first slot of the first squad points at its record base.
    const std::uint64_t begin = sim.squad_begin("K0");
    const std::uint64_t base = db.pm->read_u64(begin).value_or(0);
    t.restart();
    const auto refs = team_roster::_squad_refs(db, base);
    report("scan_team referrer pass", {t.nsecsElapsed() / 1e9, raw_all.bytes}, raw_all);
    std::printf("  %zu referrers\n", refs.size());

    person_db::release_region_cache();
    t.restart();
    const person_db::SnapshotPtr snap = db._cached_regions();
    report("region snapshot build", {t.nsecsElapsed() / 1e9, snap->bytes()}, raw_private);
    std::printf("  snapshot holds %.2f GiB in %zu regions\n", snap->bytes() / double(1 << 30), snap->pieces.size());

    std::vector<std::int64_t> uids;
    const QJsonObject anchors = sim.layout().value("anchors").toObject();
    for (auto it = anchors.begin(); it != anchors.end() && uids.size() < 100; ++it) {
        uids.push_back(it.key().toLongLong());
    }
    t.restart();
    std::size_t found = 0;
    for (const std::int64_t uid : uids) {
        found += db.find_record(uid) ? 1 : 0;
    }
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("%-34s %8.3f s  %zu of %zu found, %.2f ms per uid (fm-sim's records lie before its padding)\n",
                "find_record x100 in one snapshot", s, found, uids.size(), s * 1000 / uids.size());
    // A uid that is nowhere: the search goes through the whole snapshot.
    t.restart();
    const bool missing_found = db.find_record(2599999999).has_value();
    report("find_record of a missing uid", {t.nsecsElapsed() / 1e9, snap->bytes()}, raw_private);
    std::printf("  found: %s\n", missing_found ? "yes" : "no");
    person_db::release_region_cache();
    return 0;
}
