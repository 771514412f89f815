// The person record reader. Records are found in a shared snapshot of the
// game's private memory (one pass serves a batch of lookups); their fields
// are then read live.
#include "game/person_db_array_fm26.h"

#include <QStringList>
#include <functional>

#include "common/errors.h"
#include "common/user_paths.h"
#include "game/fm26_recon.h"

using mem_reader::in_band;
using memory_scan::le64;

namespace person_db {

void release_region_cache(std::optional<int> pid) {
    const std::lock_guard<std::mutex> lock(_REGION_LOCK);
    if (pid) {
        _REGION_CACHE.erase(*pid);
    } else {
        _REGION_CACHE.clear();
    }
}

namespace {

std::optional<int> date_part(const QString& text, int lo, int hi) {
    bool ok = false;
    const QString t = text.trimmed();
    const int v = t.toInt(&ok);
    if (!ok || t.isEmpty() || !t[0].isDigit() || v < lo || v > hi) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

GameDate _current_game_date() {
    const ojson cfg = json_file::load_object(user_paths::config_file());
    const auto it = cfg.find("game_date");
    if (it == cfg.end() || !it->is_string()) {
        return CURRENT_GAME_DATE;
    }
    const QStringList parts = QString::fromStdString(it->get<std::string>()).split(QLatin1Char('-'));
    if (parts.size() != 3) {
        return CURRENT_GAME_DATE;
    }
    const auto y = date_part(parts[0], 1900, 2200);
    const auto m = date_part(parts[1], 1, 12);
    const auto d = date_part(parts[2], 1, 31);
    if (!y || !m || !d) {
        return CURRENT_GAME_DATE;
    }
    return {*y, *m, *d};
}

int _age_on(const QDate& born, const GameDate& on) {
    int age = on.year - born.year();
    if (std::make_pair(on.month, on.day) < std::make_pair(born.month(), born.day())) {
        --age;
    }
    return age;
}

ojson to_json(const PersonRecord& r) {
    ojson o;
    o["uid"] = r.uid;
    auto put = [&o](const char* key, const auto& v) {
        if (v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, QString>) {
                o[key] = v->toStdString();
            } else {
                o[key] = *v;
            }
        }
    };
    put("name", r.name);
    put("first_name", r.first_name);
    put("last_name", r.last_name);
    put("nationality", r.nationality);
    put("nation_adjective", r.nation_adjective);
    put("birth_city", r.birth_city);
    put("birth_region", r.birth_region);
    put("height_cm", r.height_cm);
    put("birth_year", r.birth_year);
    put("dob", r.dob);
    put("age", r.age);
    put("sex", r.sex);
    if (r.personality_attrs) {
        ojson m = ojson::object();
        for (const auto& [k, v] : *r.personality_attrs) {
            m[k.toStdString()] = v;
        }
        o["personality_attrs"] = m;
    }
    if (r.languages) {
        ojson l = ojson::array();
        for (const QString& s : *r.languages) {
            l.push_back(s.toStdString());
        }
        o["languages"] = l;
    }
    put("primary_language", r.primary_language);
    put("skin_raw", r.skin_raw);
    put("hair_colour", r.hair_colour);
    put("hair_length", r.hair_length);
    put("error", r.error);
    return o;
}

}  // namespace person_db

using namespace person_db;

PersonDBFM26::PersonDBFM26(std::optional<int> pid_) {
    if (!pid_) {
        pid_ = fm26_recon::find_fm26_pid();
    }
    if (!pid_) {
        throw OperationError(std::string("FM26 (fm.exe) not running / no career loaded"));
    }
    pid = *pid_;
    try {
        pm = std::make_unique<mem_reader::ProcMem>(pid);
    } catch (const process_memory::OpenError& e) {
        throw OperationError(std::string(e.what()));
    }
}

void PersonDBFM26::close() {
    pm->close();
}

std::optional<std::uint16_t> PersonDBFM26::_u16(std::uint64_t addr) const {
    return pm->read_u16(addr);
}

std::optional<std::uint64_t> PersonDBFM26::_u64(std::uint64_t addr) const {
    return pm->read_u64(addr);
}

std::optional<QString> PersonDBFM26::_lenstr(std::uint64_t ptr) const {
    if (!in_band(ptr)) {
        return std::nullopt;
    }
    const auto n = pm->read_u32(ptr);
    if (!n || *n < 1 || *n > MAX_NAME_BYTES) {
        return std::nullopt;
    }
    const auto bytes = pm->read(ptr + 4, *n);
    if (!bytes) {
        return std::nullopt;
    }
    return _game_text(bytes->data(), bytes->size());
}

std::optional<QString> PersonDBFM26::_game_text(const std::uint8_t* bytes, std::size_t n) {
    const QByteArray raw(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(n));
    if (json_file::decode_utf8_lossy(raw).size() != n) {
        return std::nullopt;  // not valid UTF-8
    }
    return QString::fromUtf8(raw);
}

std::optional<QString> PersonDBFM26::_str_at(std::uint64_t anchor, std::int64_t rec_off, std::int64_t inner_off) const {
    const auto obj = _u64(anchor + static_cast<std::uint64_t>(rec_off));
    if (!obj || *obj == 0) {
        return std::nullopt;
    }
    const auto s = _u64(*obj + static_cast<std::uint64_t>(inner_off));
    if (!s) {
        return std::nullopt;
    }
    return _lenstr(*s);
}

std::optional<QString> PersonDBFM26::_full_name(std::uint64_t anchor) const {
    QStringList parts;
    for (const std::int64_t off : {OFF_FIRST_NAME, OFF_LAST_NAME}) {
        if (const auto s = _str_at(anchor, off, NAME_INNER)) {
            parts << *s;
        }
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QLatin1Char(' '));
}

std::vector<std::optional<QString>> PersonDBFM26::_full_names(const std::vector<std::uint64_t>& anchors) const {
    // Each name part goes through the steps of _str_at and _lenstr: the
    // object pointer, the string pointer, the byte count, the bytes. `alive`
    // holds the parts still going and `next` the address of their next read.
    constexpr int PARTS = 2;
    const std::size_t n = anchors.size() * PARTS;
    std::vector<std::uint64_t> next(n);
    std::vector<char> alive(n, 1);
    for (std::size_t k = 0; k < anchors.size(); ++k) {
        next[PARTS * k] = anchors[k] + OFF_FIRST_NAME;
        next[PARTS * k + 1] = anchors[k] + OFF_LAST_NAME;
    }
    std::vector<mem_reader::ProcMem::ReadRequest> requests;
    std::vector<std::size_t> of;  // the part of each request
    std::vector<std::uint8_t> out;
    std::vector<std::size_t> at;
    std::vector<char> ok;
    // One read for every live part; take(part, bytes or nullptr when the read
    // failed) says whether the part goes on.
    auto step = [&](const std::function<std::size_t(std::size_t)>& size_of,
                    const std::function<bool(std::size_t, const std::uint8_t*)>& take) {
        requests.clear();
        of.clear();
        for (std::size_t p = 0; p < n; ++p) {
            if (alive[p]) {
                requests.push_back({next[p], size_of(p)});
                of.push_back(p);
            }
        }
        pm->read_many(requests, out, at, ok);
        for (std::size_t r = 0; r < requests.size(); ++r) {
            alive[of[r]] = take(of[r], ok[r] ? out.data() + at[r] : nullptr);
        }
    };
    auto eight = [](std::size_t) { return std::size_t{8}; };
    // The two object pointers lie side by side: one read for both, and where
    // that fails (the record cut by unreadable memory), a read for each.
    static_assert(OFF_LAST_NAME == OFF_FIRST_NAME + 8);
    auto object = [&](std::size_t p, const std::uint8_t* b) {  // the object pointer: not 0
        next[p] = b ? le64(b) + static_cast<std::uint64_t>(NAME_INNER) : 0;
        return b && le64(b) != 0;
    };
    std::vector<char> settled(n, 0);
    step([](std::size_t p) { return p % PARTS == 0 ? std::size_t{16} : 0; },
         [&](std::size_t p, const std::uint8_t* b) {
             if (p % PARTS == 0 && b) {
                 settled[p] = settled[p + 1] = 1;
                 alive[p + 1] = object(p + 1, b + 8);
                 return object(p, b);
             }
             return p % PARTS == 0 ? !b : static_cast<bool>(alive[p]);
         });
    std::vector<char> went_on(n, 0);
    for (std::size_t p = 0; p < n; ++p) {
        went_on[p] = settled[p] && alive[p];
        alive[p] = !settled[p];
    }
    step(eight, object);
    for (std::size_t p = 0; p < n; ++p) {
        alive[p] = settled[p] ? went_on[p] : alive[p];
    }
    step(eight, [&](std::size_t p, const std::uint8_t* b) {  // the string pointer: in the band
        next[p] = b ? le64(b) : 0;
        return b && in_band(le64(b));
    });
    // The byte count and the longest text in one read; a string too near
    // the end of readable memory for that takes the two reads of _lenstr.
    std::vector<std::optional<QString>> text(n);
    auto counted = [&](std::size_t p, std::uint32_t length, const std::uint8_t* bytes) {
        if (length >= 1 && length <= MAX_NAME_BYTES) {
            text[p] = bytes ? _game_text(bytes, length) : std::nullopt;
        }
    };
    step([](std::size_t) { return 4 + MAX_NAME_BYTES; },
         [&](std::size_t p, const std::uint8_t* b) {
             if (b) {
                 counted(p, memory_scan::le32(b), b + 4);
             }
             return b == nullptr;
         });
    std::vector<std::uint32_t> length(n, 0);
    step([](std::size_t) { return std::size_t{4}; },
         [&](std::size_t p, const std::uint8_t* b) {
             length[p] = b ? memory_scan::le32(b) : 0;
             next[p] += 4;
             return b && length[p] >= 1 && length[p] <= MAX_NAME_BYTES;
         });
    step([&](std::size_t p) { return std::size_t{length[p]}; },
         [&](std::size_t p, const std::uint8_t* b) {
             counted(p, length[p], b);
             return false;
         });
    std::vector<std::optional<QString>> names(anchors.size());
    for (std::size_t k = 0; k < anchors.size(); ++k) {
        QStringList parts;
        for (int i = 0; i < PARTS; ++i) {
            if (const auto& t = text[PARTS * k + static_cast<std::size_t>(i)]) {
                parts << *t;
            }
        }
        if (!parts.isEmpty()) {
            names[k] = parts.join(QLatin1Char(' '));
        }
    }
    return names;
}

SnapshotPtr PersonDBFM26::_cached_regions() {
    const std::lock_guard<std::mutex> lock(_REGION_LOCK);
    const auto now = std::chrono::steady_clock::now();
    if (const auto it = _REGION_CACHE.find(pid); it != _REGION_CACHE.end()) {
        if (std::chrono::duration<double>(now - it->second->taken).count() < _REGION_TTL) {
            return it->second;
        }
    }
    auto snap = std::make_shared<RegionSnapshot>();
    std::vector<mem_reader::Region> regions;
    for (const mem_reader::Region& r : pm->regions(true)) {
        regions.push_back(r);
    }
    std::vector<record_index::Builder> parts(process_memory::_piece_count(regions));
    const auto results = pm->scan_pass(regions, 0, RECORD_SPAN, process_memory::pass_threads(),
                                       [&](std::size_t k, const mem_reader::Chunk& c) { parts[k].add(c); });
    // Merged in address order, so that the first occurrence stays the first.
    record_index::Builder all;
    std::vector<char> counted(regions.size(), 0);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!results[k].ok) {
            continue;
        }
        all.append(parts[k]);
        if (!counted[results[k].region]) {
            counted[results[k].region] = 1;
            ++snap->regions;
            snap->covered += regions[results[k].region].size;
        }
    }
    snap->index = record_index::RecordIndex(all);
    snap->taken = std::chrono::steady_clock::now();
    _REGION_CACHE[pid] = snap;
    return snap;
}

std::optional<std::uint64_t> PersonDBFM26::find_record(std::int64_t uid) {
    if (uid < 0 || uid > 0xFFFFFFFFll) {
        return std::nullopt;
    }
    return _cached_regions()->index.find(static_cast<std::uint32_t>(uid));
}

PersonRecord PersonDBFM26::read(std::int64_t uid) {
    PersonRecord r;
    r.uid = uid;
    const auto found = find_record(uid);
    if (!found) {
        r.error = QStringLiteral("record not found");
        return r;
    }
    const std::uint64_t a = *found;
    auto at = [a](std::int64_t off) { return a + static_cast<std::uint64_t>(off); };
    r.first_name = _str_at(a, OFF_FIRST_NAME, NAME_INNER);
    r.last_name = _str_at(a, OFF_LAST_NAME, NAME_INNER);
    r.name = _full_name(a);
    r.nationality = _str_at(a, OFF_NATION, NAT_NAME);
    r.nation_adjective = _str_at(a, OFF_NATION, NAT_ADJ);
    r.birth_city = _str_at(a, OFF_CITY, CITY_NAME);
    if (const auto city = _u64(at(OFF_CITY)); city && *city != 0) {
        if (const auto region = _u64(*city + CITY_REGION); region && *region != 0) {
            if (const auto name = _u64(*region + REGION_NAME)) {
                r.birth_region = _lenstr(*name);
            }
        }
    }
    if (const auto h = _u16(at(OFF_HEIGHT))) {
        r.height_cm = *h;
    }
    const auto doy = _u16(at(OFF_BIRTH_DOY));
    const auto year = _u16(at(OFF_BIRTH_YEAR));
    if (year) {
        r.birth_year = *year;
    }
    if (doy && year && *doy >= 1 && *doy <= 366 && *year >= 1900 && *year <= 2100) {
        const QDate born = QDate(*year, 1, 1).addDays(*doy - 1);
        r.dob = born.toString(Qt::ISODate);
        r.age = _age_on(born, _current_game_date());
    }
    if (const auto pers = pm->read(at(OFF_PERSONALITY), 8)) {
        std::vector<std::pair<QString, int>> map;
        for (int i = 0; i < 8; ++i) {
            const int v = (*pers)[static_cast<std::size_t>(i)];
            if (v < 1 || v > 20) {
                map.clear();
                break;
            }
            map.emplace_back(PERS_ORDER[i], v);
        }
        if (map.size() == 8) {
            r.personality_attrs = std::move(map);
        }
    }
    if (const auto sex = pm->read_u8(at(OFF_SEX))) {
        r.sex = (*sex & SEX_FEMALE_MASK) ? QStringLiteral("female") : QStringLiteral("male");
    }
    if (const auto nation = _u64(at(OFF_NATION)); nation && *nation != 0) {
        const auto vec = pm->read(*nation + LANG_VEC, 16);
        const std::uint64_t begin = vec ? le64(vec->data()) : 0;
        const std::uint64_t end = vec ? le64(vec->data() + 8) : 0;
        if (begin > 0x10000 && begin < end && end < begin + 0x2000 && (end - begin) % 16 == 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end - begin, 0x180));
            const auto entries = pm->read(begin, n);
            QStringList names;
            std::optional<QString> primary;
            int best = -1;
            for (std::size_t k = 0; entries && k + 16 <= entries->size(); k += 16) {
                const std::uint64_t lang = le64(entries->data() + k);
                const int share = (*entries)[k + 8];
                if (!in_band(lang)) {
                    continue;
                }
                const auto name_ptr = _u64(lang + LANG_NAME);
                const auto name = name_ptr ? _lenstr(*name_ptr) : std::nullopt;
                if (!name) {
                    continue;
                }
                names << *name;
                if (share > best) {
                    best = share;
                    primary = *name;
                }
            }
            if (!names.isEmpty()) {
                r.languages = names;
                r.primary_language = primary;
            }
        }
    }
    if (const auto skin = pm->read_u8(at(OFF_SKIN)); skin && *skin != 0) {
        r.skin_raw = *skin;
    }
    if (const auto hair = pm->read_u8(at(OFF_HAIRLEN)); hair && *hair == 0) {
        r.hair_length = QStringLiteral("short");
    }
    return r;
}
