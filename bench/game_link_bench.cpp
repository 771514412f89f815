// The game link's whole-memory passes against fm-sim padded to gigabytes.
// Every figure is a ratio measured in this one run: each pass against the
// raw process_vm_readv throughput of the same regions, each scanning kernel
// against memchr over the same bytes, 4 threads against 1, the snapshot's
// size against the private memory it covers, and the lookup time within a
// live snapshot.
//   bench_game_link [GIB] [PERSONS] [SQUADS]     (defaults 4, 200000, 2000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "fm_sim.h"
#include "game/fm26_roster_all.h"
#include "game/person_db_array_fm26.h"
#include "game/record_index.h"
#include "game/team_roster.h"

namespace {

double seconds_of(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

// Every region read chunk by chunk into reused buffers, nothing scanned.
std::uint64_t raw_read(const mem_reader::ProcMem& pm, bool only_private, unsigned threads) {
    std::vector<mem_reader::Region> regions;
    for (const mem_reader::Region& r : pm.regions(only_private)) {
        regions.push_back(r);
    }
    const auto results = pm.scan_pass(regions, 0, 0, threads, [](std::size_t, const mem_reader::Chunk&) {});
    std::vector<char> ok(regions.size(), 0);
    for (const auto& piece : results) {
        ok[piece.region] = piece.ok;
    }
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        bytes += ok[i] ? regions[i].size : 0;
    }
    return bytes;
}

struct Sample {
    std::vector<std::uint8_t> bytes;
    std::uint8_t rarest = 0;
};

// Chunk-sized pieces of the game's private memory, as the passes see them:
// places drawn evenly over its bytes.
std::vector<Sample> samples_of(const mem_reader::ProcMem& pm, std::size_t count) {
    std::vector<mem_reader::Region> regions;
    std::uint64_t total = 0;
    for (const mem_reader::Region& r : pm.regions(true)) {
        if (r.size >= process_memory::CHUNK) {
            regions.push_back(r);
            total += r.size - process_memory::CHUNK + 1;
        }
    }
    std::mt19937_64 rng(11);
    std::vector<Sample> out;
    for (std::size_t i = 0; i < count * 4 && out.size() < count && total > 0; ++i) {
        std::uint64_t at = rng() % total;
        std::size_t k = 0;
        while (at > regions[k].size - process_memory::CHUNK) {
            at -= regions[k].size - process_memory::CHUNK + 1;
            ++k;
        }
        if (auto b = pm.read(regions[k].base + (at & ~std::uint64_t{7}), process_memory::CHUNK)) {
            std::size_t counts[256] = {};
            for (const std::uint8_t x : *b) {
                ++counts[x];
            }
            Sample s{std::move(*b), 0};
            for (int v = 1; v < 256; ++v) {
                s.rarest = counts[v] < counts[s.rarest] ? static_cast<std::uint8_t>(v) : s.rarest;
            }
            out.push_back(std::move(s));
        }
    }
    return out;
}

// Seconds for `rounds` runs of `scan` over every sample, each sample hot in the cache.
double over_samples(const std::vector<Sample>& samples, int rounds, const std::function<void(const Sample&)>& scan) {
    double total = 0;
    for (const Sample& s : samples) {
        scan(s);  // brings it into the cache
        total += seconds_of([&] {
            for (int i = 0; i < rounds; ++i) {
                scan(s);
            }
        });
    }
    return total;
}

// memchr's seconds and the kernel's over the same samples, taken in turns
// sample by sample so that a busy machine slows both alike.
std::pair<double, double> against(const std::vector<Sample>& samples, int rounds,
                                  const std::function<void(const Sample&)>& reference,
                                  const std::function<void(const Sample&)>& scan) {
    double a = 0;
    double b = 0;
    for (const Sample& s : samples) {
        const std::vector<Sample> one_sample{s};
        a += over_samples(one_sample, rounds, reference);
        b += over_samples(one_sample, rounds, scan);
    }
    return {a, b};
}

#if defined(__x86_64__)
// memchr's loop at 16-byte width (four vectors a step, one test), for the
// SSE4.2 kernels: on a processor without AVX2 this is what memchr does.
std::size_t sse2_byte_search(const std::uint8_t* p, std::size_t n, std::uint8_t byte) {
    const __m128i b = _mm_set1_epi8(static_cast<char>(byte));
    std::size_t hits = 0;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m128i* v = reinterpret_cast<const __m128i*>(p + i);
        const __m128i any = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(_mm_loadu_si128(v), b), _mm_cmpeq_epi8(_mm_loadu_si128(v + 1), b)),
            _mm_or_si128(_mm_cmpeq_epi8(_mm_loadu_si128(v + 2), b), _mm_cmpeq_epi8(_mm_loadu_si128(v + 3), b)));
        if (_mm_movemask_epi8(any) != 0) {
            for (std::size_t k = 0; k < 64; ++k) {
                hits += p[i + k] == byte;
            }
        }
    }
    for (; i < n; ++i) {
        hits += p[i] == byte;
    }
    return hits;
}
#endif

std::atomic<std::size_t> g_sink{0};  // keeps the measured loops from being optimised away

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
    std::printf("kernels in use: %s; chunk %zu KiB; threads %u\n", memory_scan::_active().name,
                process_memory::CHUNK >> 10, process_memory::PASS_THREADS);
    PersonDBFM26 db(sim.pid());
    raw_read(*db.pm, false, 1);  // once, so that every page of the game is resident

    // A squad member: the first slot of the first squad points at its record base.
    const std::uint64_t begin = sim.squad_begin("K0");
    const std::uint64_t base = db.pm->read_u64(begin).value_or(0);
    const std::uint32_t member = db.pm->read_u32(base + 0x0C).value_or(0);
    const std::int64_t row = db.pm->read_u32(base + 0x08).value_or(0);

    struct Row {
        const char* what;
        bool only_private;
        std::function<void()> run;
        double s1 = 0;
        double s4 = 0;
    };
    std::size_t listed = 0;
    std::size_t refs = 0;
    bool club = false;
    std::vector<Row> rows = {
        {"raw process_vm_readv, private", true, [] {}},
        {"raw process_vm_readv, all readable", false, [] {}},
        {"list_loaded_players", true, [&] { listed = fm26_roster_all::list_loaded_players(sim.pid()).size(); }},
        {"uid_for_index", true, [&] { fm26_roster_all::uid_for_index(row, sim.pid()); }},
        {"scan_team referrer pass", false, [&] { refs = team_roster::_squad_refs(db, base).size(); }},
        {"scan_team club pass", false, [&] { club = team_roster::_club_addr(db, begin).has_value(); }},
        {"region snapshot build", true,
         [&] {
             person_db::release_region_cache();
             db._cached_regions();
         }},
    };
    std::uint64_t raw_bytes[2] = {};
    double raw_s[2][2] = {};
    for (const unsigned threads : {1u, 4u}) {
        process_memory::_set_pass_threads(threads);
        for (int which = 0; which < 2; ++which) {
            const double s = seconds_of([&] { raw_bytes[which] = raw_read(*db.pm, which == 0, threads); });
            raw_s[which][threads == 4] = s;
            (threads == 1 ? rows[which].s1 : rows[which].s4) = s;
        }
        for (std::size_t i = 2; i < rows.size(); ++i) {
            (threads == 1 ? rows[i].s1 : rows[i].s4) = seconds_of(rows[i].run);
        }
    }
    process_memory::_set_pass_threads(0);
    std::printf("\n%.2f GiB private, %.2f GiB readable in all; %zu persons listed, %zu referrers, club %s\n",
                raw_bytes[0] / double(1 << 30), raw_bytes[1] / double(1 << 30), listed, refs,
                club ? "found" : "not found");
    std::printf("%-36s %9s %8s %10s %9s %10s\n", "pass", "1 thread", "GB/s", "ratio raw", "4 threads", "speed-up");
    for (const Row& r : rows) {
        const int which = r.only_private ? 0 : 1;
        const double gbps = raw_bytes[which] / r.s1 / 1e9;
        std::printf("%-36s %8.3fs %8.2f %10.3f %8.3fs %9.2fx\n", r.what, r.s1, gbps, raw_s[which][0] / r.s1, r.s4,
                    r.s1 / r.s4);
    }

    // The kernels on chunk-sized samples of the game's memory, against
    // memchr for the sample's rarest byte (restarted after every hit).
    const std::vector<Sample> samples = samples_of(*db.pm, 64);
    constexpr int ROUNDS = 8;
    const auto memchr_scan = [](const Sample& s) {
        const std::uint8_t* p = s.bytes.data();
        const std::uint8_t* const end = p + s.bytes.size();
        while (p < end) {
            const void* hit = std::memchr(p, s.rarest, static_cast<std::size_t>(end - p));
            if (hit == nullptr) {
                break;
            }
            p = static_cast<const std::uint8_t*>(hit) + 1;
            ++g_sink;
        }
    };
    const double memchr_s = over_samples(samples, ROUNDS, memchr_scan);
    const double sample_bytes = double(samples.size()) * process_memory::CHUNK * ROUNDS;
    std::printf("\nkernels over %zu samples of %zu KiB; memchr %.2f GB/s\n", samples.size(),
                process_memory::CHUNK >> 10, sample_bytes / memchr_s / 1e9);
    std::printf("%-36s %12s %12s %12s\n", "kernel (throughput / memchr's)", "portable", "sse4.2", "avx2");
    const std::uint64_t doubled = static_cast<std::uint64_t>(member) * 0x100000001ull;
    std::vector<std::size_t> hits;
    using memory_scan::Kernels;
    const std::vector<std::pair<const char*, std::function<void(const Kernels&, const Sample&)>>> kernels = {
        {"find_u32",
         [&](const Kernels& k, const Sample& s) {
             hits.clear();
             k.find_u32(s.bytes.data(), s.bytes.size(), member, hits);
         }},
        {"find_u64",
         [&](const Kernels& k, const Sample& s) {
             hits.clear();
             k.find_u64(s.bytes.data(), s.bytes.size(), doubled, hits);
         }},
        {"doubled_u32",
         [&](const Kernels& k, const Sample& s) {
             hits.clear();
             k.doubled_u32(s.bytes.data(), s.bytes.size(), 1, 2600000000u, hits);
         }},
        {"equal_u64",
         [&](const Kernels& k, const Sample& s) {
             hits.clear();
             k.equal_u64(s.bytes.data(), s.bytes.size(), base, hits);
         }},
        {"next_doubled walk (runs skipped)",
         [&](const Kernels& k, const Sample& s) {
             const std::uint8_t* d = s.bytes.data();
             const std::size_t n = s.bytes.size();
             for (std::size_t q = k.next_doubled(d, n, 0); q < n; q = k.next_doubled(d, n, q)) {
                 q = k.period4_end(d, n, q) + 1;
                 ++g_sink;
             }
         }},
    };
    for (const auto& [name, run] : kernels) {
        std::printf("%-36s", name);
        for (const memory_scan::Isa isa :
             {memory_scan::Isa::portable, memory_scan::Isa::sse42, memory_scan::Isa::avx2}) {
            if (!memory_scan::_supported(isa)) {
                std::printf(" %12s", "-");
                continue;
            }
            const Kernels& k = memory_scan::_kernels(isa);
            const auto [m, s] = against(samples, ROUNDS, memchr_scan, [&](const Sample& x) { run(k, x); });
            std::printf(" %12.3f", m / s);
        }
        std::printf("\n");
    }
#if defined(__x86_64__)
    if (memory_scan::_supported(memory_scan::Isa::sse42)) {
        const auto sse_scan = [](const Sample& x) {
            g_sink += sse2_byte_search(x.bytes.data(), x.bytes.size(), x.rarest);
        };
        std::printf("%-36s", "sse4.2 against a 16-byte memchr loop");
        for (const auto& [name, run] : kernels) {
            const Kernels& k = memory_scan::_kernels(memory_scan::Isa::sse42);
            const auto [m, s] = against(samples, ROUNDS, sse_scan, [&](const Sample& x) { run(k, x); });
            std::printf(" %s %.3f", name, m / s);
        }
        std::printf("\n");
    }
#endif
    {
        const auto [m, s] = against(samples, ROUNDS, memchr_scan, [](const Sample& x) {
            record_index::Builder b;
            b.add(mem_reader::Chunk{0x20000000000ull, x.bytes.data(), x.bytes.size(), 0, x.bytes.size(),
                                    0x20000000000ull + x.bytes.size()});
            g_sink += b.entries().size();
        });
        std::printf("%-36s %12s %12s %12.3f  (active set)\n", "record index build (Builder::add)", "", "", m / s);
    }

    // The snapshot: its size against the memory it covers, and lookups in it.
    person_db::release_region_cache();
    const person_db::SnapshotPtr snap = db._cached_regions();
    std::printf("\nsnapshot: %.2f MiB for %.2f GiB of private memory in %zu regions: %.5f of the private bytes\n",
                snap->bytes() / double(1 << 20), snap->covered / double(1 << 30), snap->regions,
                double(snap->bytes()) / double(raw_bytes[0]));
    std::vector<std::int64_t> uids;
    const QJsonObject anchors = sim.layout().value("anchors").toObject();
    for (auto it = anchors.begin(); it != anchors.end() && uids.size() < 10000; ++it) {
        uids.push_back(it.key().toLongLong());
    }
    std::size_t found = 0;
    const double s = seconds_of([&] {
        for (const std::int64_t uid : uids) {
            found += db.find_record(uid) ? 1 : 0;
        }
    });
    std::printf("find_record: %zu of %zu found, %.2f us per lookup (target 1000 us)\n", found, uids.size(),
                s * 1e6 / uids.size());
    const double missing = seconds_of([&] { g_sink += db.find_record(2599999999).has_value(); });
    std::printf("find_record of a uid that is nowhere: %.2f us\n", missing * 1e6);
    person_db::release_region_cache();
    return 0;
}
