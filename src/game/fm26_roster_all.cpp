// The candidate pass shared by both operations: aligned doubled uids whose
// record bytes, already in the chunk at hand, pass a cheap test; names are
// read only for those.
#include "game/fm26_roster_all.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "common/errors.h"
#include "game/fm26_recon.h"
#include "game/person_db_array_fm26.h"

namespace fm26_roster_all {
namespace {

using memory_scan::le16;
using memory_scan::le32;
using memory_scan::le64;

struct Candidate {
    std::uint32_t uid;
    std::uint64_t anchor;
    std::uint32_t index;  // the word before the anchor; 0 at a region's start
    bool has_index;
};

// Every passing candidate of every readable private region, in ascending
// address order. The regions are scanned in pieces on the pass threads and
// the pieces' candidates joined in address order, so the order is that of
// one walk. A region whose read fails contributes nothing.
std::vector<Candidate> candidates(const mem_reader::ProcMem& pm) {
    std::vector<mem_reader::Region> regions;
    for (const mem_reader::Region& r : pm.regions(true)) {
        if (r.size >= 8) {
            regions.push_back(r);
        }
    }
    const process_memory::HeapSpans heap = pm.heap_spans(regions);
    std::vector<std::vector<Candidate>> found(process_memory::_piece_count(regions));
    // One hit list per piece: the pieces of one thread follow one another.
    std::vector<std::vector<std::size_t>> hits(found.size());
    const auto results = pm.scan_pass(
        regions, 8, person_db::RECORD_SPAN, process_memory::pass_threads(),
        [&](std::size_t k, const mem_reader::Chunk& c) {
            std::vector<std::size_t>& h = hits[k];
            h.clear();
            const std::size_t own = c.last - c.first;
            memory_scan::doubled_u32(c.data + c.first, std::min(own + 4, c.size - c.first), UID_MIN, UID_MAX, h);
            for (const std::size_t w : h) {
                const std::size_t i = c.first + 4 * w;
                const std::uint64_t anchor = c.addr + i;
                if (c.region_end - anchor < person_db::RECORD_SPAN) {
                    continue;
                }
                const std::uint8_t* a = c.data + i;
                const std::uint64_t nation = le64(a + person_db::OFF_NATION);
                const int year = le16(a + person_db::OFF_BIRTH_YEAR);
                if (year < YEAR_MIN || year > YEAR_MAX || !heap.contains(nation)) {
                    continue;
                }
                // The context behind reaches back to the region's start, so
                // a word before the anchor exists exactly when it is in hand.
                const bool has_index = i >= 4;
                found[k].push_back({le32(a), anchor, has_index ? le32(a - 4) : 0, has_index});
            }
        });
    std::vector<Candidate> all;
    for (std::size_t k = 0; k < found.size(); ++k) {
        if (results[k].ok) {
            all.insert(all.end(), found[k].begin(), found[k].end());
        }
    }
    return all;
}

// The names of the candidates, read in batches on the pass threads.
std::vector<std::optional<QString>> names_of(const PersonDBFM26& db, const std::vector<Candidate>& found) {
    constexpr std::size_t BATCH = 4096;
    const std::size_t batches = (found.size() + BATCH - 1) / BATCH;
    std::vector<std::optional<QString>> names(found.size());
    process_memory::run_jobs(batches, process_memory::pass_threads(), [&](std::size_t b, unsigned) {
        std::vector<std::uint64_t> anchors;
        for (std::size_t i = b * BATCH; i < std::min(found.size(), (b + 1) * BATCH); ++i) {
            anchors.push_back(found[i].anchor);
        }
        auto got = db._full_names(anchors);
        std::move(got.begin(), got.end(), names.begin() + static_cast<std::ptrdiff_t>(b * BATCH));
    });
    return names;
}

}  // namespace

bool _plausible_name(const QString& name) {
    if (name.size() < 2) {
        return false;
    }
    int alpha = 0;
    int length = 0;
    for (const QChar ch : name) {
        if (ch.isSpace()) {
            continue;
        }
        ++length;
        alpha += ch.isLetter() ? 1 : 0;
    }
    return alpha >= 2 && alpha >= 0.6 * length;
}

std::vector<Player> list_loaded_players(std::optional<int> pid) {
    pid = pid ? pid : fm26_recon::find_fm26_pid();
    if (!pid) {
        return {};
    }
    PersonDBFM26 db(pid);
    const std::vector<Candidate> found = candidates(*db.pm);
    // The names are read for every candidate at once (a uid met again later
    // only costs reads); the list then goes as a walk would: a uid goes in
    // with its first plausible name.
    const std::vector<std::optional<QString>> names = names_of(db, found);
    db.close();
    std::vector<Player> players;
    std::unordered_set<std::uint32_t> seen;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (seen.count(found[i].uid) == 0 && names[i] && _plausible_name(*names[i])) {
            seen.insert(found[i].uid);
            players.emplace_back(found[i].uid, *names[i]);
        }
    }
    // Sort keys made once: lower-casing inside the comparison would cost two
    // new strings per comparison.
    std::vector<std::pair<QString, std::size_t>> keys;
    keys.reserve(players.size());
    for (std::size_t i = 0; i < players.size(); ++i) {
        keys.emplace_back(players[i].second.toLower(), i);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Player> sorted;
    sorted.reserve(players.size());
    for (const auto& k : keys) {
        sorted.push_back(std::move(players[k.second]));
    }
    return sorted;
}

std::pair<std::optional<std::uint32_t>, std::optional<QString>> uid_for_index(std::optional<std::int64_t> midx,
                                                                              std::optional<int> pid) {
    if (!midx || *midx <= 0 || *midx > 0xFFFFFFFFll) {
        return {};
    }
    try {
        pid = pid ? pid : fm26_recon::find_fm26_pid();
        if (!pid) {
            return {};
        }
        PersonDBFM26 db(pid);
        std::optional<Candidate> match;
        bool ambiguous = false;
        for (const Candidate& c : candidates(*db.pm)) {
            if (!c.has_index || c.index != static_cast<std::uint32_t>(*midx)) {
                continue;
            }
            if (!match) {
                match = c;
            } else if (match->uid != c.uid) {
                ambiguous = true;  // an ambiguous index must not name anyone
                break;
            }
        }
        if (ambiguous || !match) {
            return {};
        }
        auto name = db._full_name(match->anchor);
        db.close();
        return {match->uid, name};
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace fm26_roster_all
