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

// Calls `take` with every passing candidate of every readable private region
// in ascending order, until it answers false. A region whose read fails
// contributes nothing.
void for_each_candidate(const mem_reader::ProcMem& pm, const std::function<bool(const Candidate&)>& take) {
    std::vector<std::uint8_t> buffer;
    std::vector<std::size_t> hits;
    std::vector<Candidate> found;
    for (const mem_reader::Region& r : pm.regions(true)) {
        if (r.size < 8) {
            continue;
        }
        found.clear();
        const bool ok = pm.scan_chunks(r, 8, person_db::RECORD_SPAN, buffer, [&](const mem_reader::Chunk& c) {
            hits.clear();
            const std::size_t own = c.last - c.first;
            memory_scan::doubled_u32(c.data + c.first, std::min(own + 4, c.size - c.first), UID_MIN, UID_MAX, hits);
            for (const std::size_t w : hits) {
                const std::size_t i = c.first + 4 * w;
                const std::uint64_t anchor = c.addr + i;
                if (c.region_end - anchor < person_db::RECORD_SPAN) {
                    continue;
                }
                const std::uint8_t* a = c.data + i;
                const std::uint64_t nation = le64(a + person_db::OFF_NATION);
                const int year = le16(a + person_db::OFF_BIRTH_YEAR);
                if (nation < PTR_LO || nation >= PTR_HI || year < YEAR_MIN || year > YEAR_MAX) {
                    continue;
                }
                const bool has_index = anchor >= r.base + 4;
                found.push_back({le32(a), anchor, has_index ? le32(a - 4) : 0, has_index});
            }
        });
        for (const Candidate& c : ok ? found : std::vector<Candidate>()) {
            if (!take(c)) {
                return;
            }
        }
    }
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
    std::vector<Player> players;
    std::unordered_set<std::uint32_t> seen;
    for_each_candidate(*db.pm, [&](const Candidate& c) {
        if (seen.count(c.uid) > 0) {
            return true;
        }
        const auto name = db._full_name(c.anchor);
        if (name && _plausible_name(*name)) {
            seen.insert(c.uid);
            players.emplace_back(c.uid, *name);
        }
        return true;
    });
    db.close();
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
        for_each_candidate(*db.pm, [&](const Candidate& c) {
            if (!c.has_index || c.index != static_cast<std::uint32_t>(*midx)) {
                return true;
            }
            if (!match) {
                match = c;
            } else if (match->uid != c.uid) {
                ambiguous = true;  // an ambiguous index must not name anyone: stop here
            }
            return !ambiguous;
        });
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
