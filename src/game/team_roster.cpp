// Referrers of a record, the run of record pointers around them, and the
// team object that owns the run's first slot.
#include "game/team_roster.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "common/errors.h"
#include "game/fm26_live.h"
#include "game/fm26_recon.h"
#include "game/person_db_array_fm26.h"

namespace team_roster {
namespace {

using memory_scan::le32;
using memory_scan::le64;

// Ascending addresses of every aligned u64 word equal to `value` in every
// readable region (private, image and mapped).
std::vector<std::uint64_t> words_equal(const mem_reader::ProcMem& pm, std::uint64_t value) {
    std::vector<mem_reader::Region> regions;
    for (const mem_reader::Region& r : pm.regions(false)) {
        regions.push_back(r);
    }
    std::vector<std::vector<std::uint64_t>> found(process_memory::_piece_count(regions));
    std::vector<std::vector<std::size_t>> hits(found.size());
    const auto results =
        pm.scan_pass(regions, 0, 0, process_memory::pass_threads(), [&](std::size_t k, const mem_reader::Chunk& c) {
            hits[k].clear();
            memory_scan::equal_u64(c.data + c.first, c.last - c.first, value, hits[k]);
            for (const std::size_t w : hits[k]) {
                found[k].push_back(c.addr + c.first + 8 * w);
            }
        });
    // Joined in address order: the first hit of a single walk stays first.
    std::vector<std::uint64_t> out;
    for (std::size_t k = 0; k < found.size(); ++k) {
        if (results[k].ok) {
            out.insert(out.end(), found[k].begin(), found[k].end());
        }
    }
    return out;
}

QString hex_of(const Rgb& c) {
    return QStringLiteral("#%1%2%3")
        .arg(c[0], 2, 16, QLatin1Char('0'))
        .arg(c[1], 2, 16, QLatin1Char('0'))
        .arg(c[2], 2, 16, QLatin1Char('0'))
        .toUpper();
}

ojson rgb_json(const Rgb& c) {
    return ojson::array({c[0], c[1], c[2]});
}

// The longest run of at most `hi` slots around the referrers of a record
// base; of equal lengths the earliest (only a strictly longer run replaces).
std::optional<Run> best_run(const PersonDBFM26& db, std::uint64_t base, int hi) {
    std::optional<Run> best;
    for (const std::uint64_t ref : _squad_refs(db, base)) {
        auto run = _squad_run(db, ref);
        if (!run || static_cast<int>(run->members.size()) > hi) {
            continue;
        }
        if (!best || run->members.size() > best->members.size()) {
            best = std::move(run);
        }
    }
    return best;
}

std::optional<int> game_pid(std::optional<int> pid) {
    return pid ? pid : fm26_recon::find_fm26_pid();
}

}  // namespace

ojson to_json(const ClubInfo& c) {
    ojson o = ojson::object();
    if (c.empty()) {
        return o;
    }
    if (c.club_name) {
        o["club_name"] = c.club_name->toStdString();
    }
    o["club_colours"] = ojson::array();
    for (const KitColour& k : c.club_colours) {
        o["club_colours"].push_back(k.text.toStdString());
    }
    if (!c.club_colours.empty()) {
        o["club_primary_rgb"] = rgb_json(c.club_colours[0].rgb);
    }
    if (c.club_colours.size() > 1) {
        o["club_secondary_rgb"] = rgb_json(c.club_colours[1].rgb);
    }
    return o;
}

ojson to_json(const SquadScan& s) {
    if (s.error) {
        return {{"error", s.error->toStdString()}};
    }
    ojson o;
    if (s.club_name) {
        o["club_name"] = s.club_name->toStdString();
    }
    o["club_colours"] = ojson::array();
    for (const QString& c : s.club_colours) {
        o["club_colours"].push_back(c.toStdString());
    }
    o["count"] = s.uids.size();
    o["uids"] = s.uids;
    o["names"] = ojson::object();
    for (const std::uint32_t uid : s.uids) {
        if (const auto& n = s.names.at(uid)) {
            o["names"][std::to_string(uid)] = n->toStdString();
        }
    }
    return o;
}

std::optional<std::pair<std::uint32_t, std::uint64_t>> _uid_anchor(const PersonDBFM26& db, std::uint64_t p) {
    for (const std::uint64_t at : {p + 0x0C, p}) {
        const auto b = db.pm->read(at, 8);
        if (!b) {
            continue;
        }
        const std::uint32_t a = le32(b->data());
        if (a == le32(b->data() + 4) && a >= SLOT_UID_MIN && a <= SLOT_UID_MAX) {
            return std::make_pair(a, at);
        }
    }
    return std::nullopt;
}

std::vector<std::uint64_t> _squad_refs(const PersonDBFM26& db, std::uint64_t base) {
    return words_equal(*db.pm, base);
}

std::optional<Run> _squad_run(const PersonDBFM26& db, std::uint64_t ref_addr) {
    constexpr int SLOTS = 2 * MAX_SQUAD + 1;
    if (ref_addr < 8 * MAX_SQUAD) {
        return std::nullopt;
    }
    const std::uint64_t start = ref_addr - 8 * MAX_SQUAD;
    const auto window = db.pm->read(start, 8 * SLOTS);
    if (!window) {
        return std::nullopt;
    }
    std::vector<std::optional<std::pair<std::uint32_t, std::uint64_t>>> slot(SLOTS);
    auto occupied = [&](int i) -> bool {
        if (!slot[i]) {
            const std::uint64_t p = le64(window->data() + 8 * i);
            if (mem_reader::in_band(p)) {
                slot[i] = _uid_anchor(db, p);
            }
            if (!slot[i]) {
                slot[i] = std::make_pair(0u, 0ull);  // looked at: empty
            }
        }
        return slot[i]->first != 0;
    };
    if (!occupied(MAX_SQUAD)) {
        return std::nullopt;
    }
    int left = MAX_SQUAD;
    while (left > 0 && occupied(left - 1)) {
        --left;
    }
    int right = MAX_SQUAD;
    while (right < SLOTS - 1 && occupied(right + 1)) {
        ++right;
    }
    if (right - left + 1 < MIN_SQUAD) {
        return std::nullopt;
    }
    Run run;
    run.begin = start + 8 * static_cast<std::uint64_t>(left);
    for (int i = left; i <= right; ++i) {
        run.members.push_back(*slot[i]);
    }
    return run;
}

bool _club_name_ok(const QString& name) {
    const QList<uint> cps = name.toUcs4();
    if (cps.isEmpty() || cps.size() > 40) {
        return false;
    }
    return std::all_of(cps.begin(), cps.end(), [](uint c) { return c >= 32 && c <= 767; });
}

std::optional<std::uint64_t> _club_addr(const PersonDBFM26& db, std::uint64_t begin_addr) {
    for (const std::uint64_t word : words_equal(*db.pm, begin_addr)) {
        const auto link = db._u64(word + CLUB_LINK);
        if (!link || *link == 0) {
            continue;
        }
        const auto club = db._u64(*link + CLUB_SUB);
        if (!club || *club == 0) {
            continue;
        }
        const auto name_ptr = db._u64(*club + CLUB_NAME);
        const auto name = name_ptr ? db._lenstr(*name_ptr) : std::nullopt;
        if (name && _club_name_ok(*name)) {
            return *club;
        }
    }
    return std::nullopt;
}

std::optional<Rgb> _bgra(const PersonDBFM26& db, std::uint64_t addr) {
    const auto b = db.pm->read(addr, 4);
    if (!b || (*b)[3] != 0xFF) {
        return std::nullopt;
    }
    return Rgb{(*b)[2], (*b)[1], (*b)[0]};
}

std::vector<KitColour> _club_colours(const PersonDBFM26& db, std::optional<std::uint64_t> club_addr) {
    std::vector<KitColour> out;
    if (!club_addr) {
        return out;
    }
    const auto col = db._u64(*club_addr + CLUB_COLOUR_PTR);
    if (!col || *col == 0) {
        return out;
    }
    for (const std::uint64_t off : {COL_PRIMARY, COL_SECONDARY}) {
        if (const auto rgb = _bgra(db, *col + off)) {
            out.push_back({colour_name(*rgb).value_or(QString()) + " (" + hex_of(*rgb) + ")", *rgb});
        }
    }
    return out;
}

std::optional<QString> colour_name(std::optional<Rgb> rgb) {
    if (!rgb) {
        return std::nullopt;
    }
    const double r = (*rgb)[0] / 255.0;
    const double g = (*rgb)[1] / 255.0;
    const double b = (*rgb)[2] / 255.0;
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    const double v = mx;
    const double s = mx == 0 ? 0 : (mx - mn) / mx;
    double h = 0;
    if (mx != mn) {
        const double d = mx - mn;
        if (mx == r) {
            h = std::fmod((g - b) / d, 6.0);
        } else if (mx == g) {
            h = (b - r) / d + 2;
        } else {
            h = (r - g) / d + 4;
        }
        h *= 60;
        if (h < 0) {
            h += 360;
        }
    }
    if (v < 0.16) {
        return QStringLiteral("black");
    }
    if (s < 0.14) {
        return QString::fromLatin1(v > 0.85 ? "white" : v > 0.6 ? "silver" : "grey");
    }
    if (h < 14 || h >= 346) {
        return QString::fromLatin1(v < 0.42 ? "maroon" : "red");
    }
    if (h < 40) {
        return QString::fromLatin1(v < 0.42 ? "brown" : "orange");
    }
    if (h < 64) {
        return QString::fromLatin1(v < 0.92 ? "gold" : "yellow");
    }
    if (h < 170) {
        return QString::fromLatin1(v < 0.42 ? "dark green" : "green");
    }
    if (h < 200) {
        return QStringLiteral("teal");
    }
    if (h < 250) {
        if (v < 0.42) {
            return QStringLiteral("navy");
        }
        return QString::fromLatin1(v > 0.72 && s < 0.72 ? "sky blue" : "blue");
    }
    if (h < 292) {
        return QStringLiteral("purple");
    }
    return QString::fromLatin1(v > 0.7 ? "pink" : "purple");
}

SquadScan scan_team(std::optional<std::int64_t> uid, std::optional<int> pid) {
    SquadScan out;
    pid = game_pid(pid);
    if (!pid) {
        out.error = QStringLiteral("FM26 not running");
        return out;
    }
    try {
        std::unique_ptr<PersonDBFM26> db;
        try {
            db = std::make_unique<PersonDBFM26>(pid);
        } catch (const std::exception& e) {
            out.error = QStringLiteral("FM26 not readable (%1)").arg(QString::fromUtf8(e.what()));
            return out;
        }
        if (!uid) {
            out.error = QStringLiteral("Pick a player first, then Scan their team.");
            return out;
        }
        const auto anchor = db->find_record(*uid);
        if (!anchor) {
            out.error = QStringLiteral("couldn't locate that player in memory");
            return out;
        }
        const auto run = best_run(*db, *anchor + person_db::OFF_RECORD_BASE, SCAN_MAX_RUN);
        if (!run) {
            out.error = QStringLiteral("no squad list loaded — open the team's Squad screen in FM26");
            return out;
        }
        for (const auto& [member, at] : run->members) {
            if (out.names.count(member) == 0) {
                out.uids.push_back(member);
                out.names[member] = db->_full_name(at);
            }
        }
        const auto club = _club_addr(*db, run->begin);
        if (club) {
            if (const auto name_ptr = db->_u64(*club + CLUB_NAME)) {
                out.club_name = db->_lenstr(*name_ptr);
            }
        }
        for (const KitColour& k : _club_colours(*db, club)) {
            out.club_colours.push_back(k.text);
        }
        return out;
    } catch (const std::exception& e) {
        SquadScan failed;
        failed.error = QString::fromUtf8(e.what());
        return failed;
    }
}

ClubInfo current_club(std::optional<std::int64_t> uid, std::optional<int> pid) {
    pid = game_pid(pid);
    if (!pid) {
        return {};
    }
    {
        const std::lock_guard<std::mutex> lock(_CLUB_LOCK);
        if (_CLUB_CACHE_PID != pid) {
            _CLUB_CACHE.clear();
            _CLUB_CACHE_PID = pid;
        }
    }
    std::unique_ptr<PersonDBFM26> db;
    try {
        db = std::make_unique<PersonDBFM26>(pid);
    } catch (const std::exception&) {
        return {};
    }
    if (!uid) {
        uid = fm26_live::current_uid(pid);  // the person on screen, unconfirmed
    }
    if (!uid || *uid < 0 || *uid > 0xFFFFFFFFll) {
        return {};
    }
    {
        const std::lock_guard<std::mutex> lock(_CLUB_LOCK);
        if (const auto it = _CLUB_CACHE.find(static_cast<std::uint32_t>(*uid)); it != _CLUB_CACHE.end()) {
            return it->second;
        }
    }
    const auto anchor = db->find_record(*uid);
    if (!anchor) {
        return {};
    }
    const auto run = best_run(*db, *anchor + person_db::OFF_RECORD_BASE, CLUB_MAX_RUN);
    if (!run) {
        return {};
    }
    const auto club = _club_addr(*db, run->begin);
    if (!club) {
        return {};
    }
    ClubInfo info;
    if (const auto name_ptr = db->_u64(*club + CLUB_NAME)) {
        info.club_name = db->_lenstr(*name_ptr);
    }
    info.club_colours = _club_colours(*db, club);
    const std::lock_guard<std::mutex> lock(_CLUB_LOCK);
    if (_CLUB_CACHE_PID == pid) {
        for (const auto& [member, at] : run->members) {
            _CLUB_CACHE[member] = info;
        }
    }
    return info;
}

}  // namespace team_roster
