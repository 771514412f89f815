// The career's structures, written byte by byte at the offsets the readers
// know the game by.
#include "layout.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <stdexcept>

#include "sim_system.h"

namespace layout {
namespace {

using json = nlohmann::json;

std::size_t round_up(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

std::uint8_t* at(std::uint64_t a) {
    return reinterpret_cast<std::uint8_t*>(a);
}

// Person record offsets from the anchor (the first uid word).
constexpr std::int64_t OFF_HEIGHT = -0x66;
constexpr std::int64_t OFF_INDEX = -0x04;
constexpr std::int64_t OFF_BASE = -0x0C;
constexpr std::int64_t OFF_SEX = 0x0D;
constexpr std::int64_t OFF_FIRST_NAME = 0x44;
constexpr std::int64_t OFF_LAST_NAME = 0x4C;
constexpr std::int64_t OFF_NATION = 0x5C;
constexpr std::int64_t OFF_PERSONALITY = 0x64;
constexpr std::int64_t OFF_CITY = 0x74;
constexpr std::int64_t OFF_BIRTH_DOY = 0x7C;
constexpr std::int64_t OFF_BIRTH_YEAR = 0x7E;
constexpr std::int64_t OFF_SKIN = 0x84;
constexpr std::int64_t OFF_HAIRLEN = 0x86;
constexpr std::size_t RECORD = 0x100;           // one record block
constexpr std::size_t ANCHOR_IN_RECORD = 0x70;  // the anchor's place in its block

// Team, club and colour objects.
constexpr std::size_t TEAM_LIST_WORD = 0x20;  // the team word holding the list's begin
constexpr std::size_t CLUB_LINK = 0x128;
constexpr std::size_t CLUB_SUB = 0x30;
constexpr std::size_t CLUB_NAME = 0xC0;
constexpr std::size_t CLUB_COLOUR_PTR = 0xB0;
constexpr std::size_t COL_PRIMARY = 0xA8;
constexpr std::size_t COL_SECONDARY = 0xA0;
constexpr std::size_t SQUAD_GAP = 64;  // empty slots around a squad list

std::string hex_bytes(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// A text of the fixture: a string, or {"hex": "..."} for raw bytes.
std::optional<std::string> text_of(const json& v) {
    if (v.is_string()) {
        return v.get<std::string>();
    }
    if (v.is_object() && v.contains("hex")) {
        return hex_bytes(v["hex"].get<std::string>());
    }
    return std::nullopt;
}

class Writer {
public:
    explicit Writer(const json& career) : _c(career) {
        const std::size_t persons = career.value("persons", json::array()).size();
        std::size_t slots = 0;
        for (const json& s : career.value("squads", json::array())) {
            slots += s.value("members", json::array()).size() + 2 * SQUAD_GAP;
        }
        const std::size_t decoys = career.value("decoys", json::array()).size();
        // Lowest first: the end-of-region test area, the decoys, then the real records.
        _end = map_area(sim_system::page_size());
        _decoys = map_area(RECORD * (decoys + 1) * 4);
        _objects =
            map_area((std::size_t{1} << 20) + persons * 200 + career.value("clubs", json::array()).size() * 0x400 +
                     career.value("squads", json::array()).size() * 0x1000);
        _persons = map_area(RECORD * (persons + decoys + 1));
        _squads = map_area(8 * (slots + 1));
    }

    Placed run() {
        for (const json& n : _c.value("regions", json::array())) {
            const std::uint64_t r = _objects.alloc(0x20);
            _objects.put64(r + 0x18, game_string(n["name"]));
            _regions[n["id"].get<std::string>()] = r;
        }
        for (const json& n : _c.value("cities", json::array())) {
            const std::uint64_t c = _objects.alloc(0x40);
            _objects.put64(c + 0x18, game_string(n["name"]));
            if (n.contains("region") && !n["region"].is_null()) {
                _objects.put64(c + 0x38, ref(_regions, n["region"], "region"));
            }
            _cities[n["id"].get<std::string>()] = c;
        }
        for (const json& n : _c.value("nations", json::array())) {
            nation(n);
        }
        for (const json& n : _c.value("clubs", json::array())) {
            club(n);
        }
        for (const json& d : _c.value("decoys", json::array())) {
            if (d.value("kind", "") != "duplicate") {
                decoy(d);
            }
        }
        for (const json& p : _c.value("persons", json::array())) {
            const std::uint64_t a = person(_persons, p);
            _first[p["uid"].get<std::uint32_t>()] = a;
        }
        for (const json& d : _c.value("decoys", json::array())) {
            if (d.value("kind", "") == "duplicate") {
                decoy(d);
            }
        }
        for (const json& s : _c.value("squads", json::array())) {
            squad(s);
        }
        for (const Area* a : {&_end, &_decoys, &_objects, &_persons, &_squads}) {
            _placed.areas.push_back({{"base", a->base}, {"size", a->size}});
        }
        return std::move(_placed);
    }

private:
    std::uint64_t ref(const std::map<std::string, std::uint64_t>& m, const json& id, const char* what) {
        const auto it = m.find(id.get<std::string>());
        if (it == m.end()) {
            throw std::runtime_error(std::string("unknown ") + what + " \"" + id.get<std::string>() + "\"");
        }
        return it->second;
    }

    // A length-prefixed game string; 0 for a missing text. {"hex", "length"}
    // can make the length field lie.
    std::uint64_t game_string(const json& v) {
        const auto text = text_of(v);
        if (!text) {
            return 0;
        }
        const std::uint64_t s = _objects.alloc(4 + text->size() + 1, 4);
        const std::uint32_t n = v.is_object() && v.contains("length") ? v["length"].get<std::uint32_t>()
                                                                      : static_cast<std::uint32_t>(text->size());
        _objects.put32(s, n);
        _objects.put_bytes(s + 4, *text);
        return s;
    }

    std::uint64_t name_object(const json& v) {
        const std::uint64_t s = game_string(v);
        if (s == 0) {
            return 0;
        }
        const std::uint64_t obj = _objects.alloc(0x10);
        _objects.put64(obj, s);
        return obj;
    }

    std::uint64_t language(const std::string& name) {
        if (const auto it = _languages.find(name); it != _languages.end()) {
            return it->second;
        }
        const std::uint64_t l = _objects.alloc(0x20);
        _objects.put64(l + 0x18, game_string(name));
        return _languages[name] = l;
    }

    void nation(const json& n) {
        const std::uint64_t obj = _objects.alloc(0x60);
        _objects.put64(obj + 0x18, game_string(n.value("name", json())));
        _objects.put64(obj + 0x30, game_string(n.value("adjective", json())));
        const json langs = n.value("languages", json::array());
        if (!langs.empty()) {
            const std::uint64_t vec = _objects.alloc(16 * langs.size());
            for (std::size_t i = 0; i < langs.size(); ++i) {
                _objects.put64(vec + 16 * i, language(langs[i]["name"].get<std::string>()));
                _objects.put8(vec + 16 * i + 8, langs[i].value("share", std::uint8_t{0}));
            }
            _objects.put64(obj + 0x48, vec);
            _objects.put64(obj + 0x50, vec + 16 * langs.size());
        }
        _nations[n["id"].get<std::string>()] = obj;
    }

    static std::uint32_t bgra(const json& c) {
        // [r, g, b] or [r, g, b, a]; stored as the bytes blue, green, red, alpha.
        const std::uint32_t a = c.size() > 3 ? c[3].get<std::uint32_t>() : 0xFF;
        return c[2].get<std::uint32_t>() | (c[1].get<std::uint32_t>() << 8) | (c[0].get<std::uint32_t>() << 16) |
               (a << 24);
    }

    void club(const json& n) {
        const std::uint64_t obj = _objects.alloc(0xD0);
        _objects.put64(obj + CLUB_NAME, game_string(n.value("name", json())));
        if (n.contains("colours")) {
            const std::uint64_t col = _objects.alloc(0xB0);
            const json& c = n["colours"];
            if (c.contains("primary")) {
                _objects.put32(col + COL_PRIMARY, bgra(c["primary"]));
            }
            if (c.contains("secondary")) {
                _objects.put32(col + COL_SECONDARY, bgra(c["secondary"]));
            }
            _objects.put64(obj + CLUB_COLOUR_PTR, col);
        }
        _clubs[n["id"].get<std::string>()] = obj;
    }

    std::uint64_t person(Area& area, const json& p) {
        const std::uint64_t block = area.alloc(RECORD);
        const std::uint64_t a = block + ANCHOR_IN_RECORD;
        const std::uint32_t uid = p["uid"].get<std::uint32_t>();
        area.put16(a + OFF_HEIGHT, p.value("height", std::uint16_t{0}));
        area.put32(a + OFF_INDEX, p.value("index", std::uint32_t{0}));
        area.put32(a, uid);
        area.put32(a + 4, uid);
        area.put8(a + OFF_SEX, p.value("female", false) ? 0x11 : 0x01);
        area.put64(a + OFF_FIRST_NAME, name_object(p.value("first_name", json())));
        area.put64(a + OFF_LAST_NAME, name_object(p.value("last_name", json())));
        if (p.contains("nation") && !p["nation"].is_null()) {
            area.put64(a + OFF_NATION, ref(_nations, p["nation"], "nation"));
        } else if (p.contains("nation_ptr")) {
            area.put64(a + OFF_NATION, p["nation_ptr"].get<std::uint64_t>());
        }
        const json pers = p.value("personality", json::array());
        for (std::size_t i = 0; i < 8 && i < pers.size(); ++i) {
            area.put8(a + OFF_PERSONALITY + static_cast<std::int64_t>(i), pers[i].get<std::uint8_t>());
        }
        if (p.contains("city") && !p["city"].is_null()) {
            area.put64(a + OFF_CITY, ref(_cities, p["city"], "city"));
        }
        area.put16(a + OFF_BIRTH_DOY, p.value("birth_doy", std::uint16_t{0}));
        area.put16(a + OFF_BIRTH_YEAR, p.value("birth_year", std::uint16_t{0}));
        area.put8(a + OFF_SKIN, p.value("skin", std::uint8_t{0}));
        area.put8(a + OFF_HAIRLEN, p.value("hair_length", std::uint8_t{0}));
        _placed.anchors[uid].push_back(a);
        return a;
    }

    void decoy(const json& d) {
        const std::string kind = d.value("kind", "");
        const std::uint32_t uid = d["uid"].get<std::uint32_t>();
        std::uint64_t a = 0;
        if (kind == "pair") {
            // A doubled uid in some other structure: nothing a record holds follows.
            a = _decoys.alloc(RECORD) + ANCHOR_IN_RECORD;
            _decoys.put32(a, uid);
            _decoys.put32(a + 4, uid);
            _decoys.put16(a + OFF_BIRTH_YEAR, d.value("birth_year", std::uint16_t{0}));
            _decoys.put32(a + OFF_INDEX, d.value("index", std::uint32_t{0}));
        } else if (kind == "failing" || kind == "duplicate") {
            // A whole record: a failing one carries the fields it is given (a
            // bad year, no nation); a duplicate repeats the person's record.
            json p = d.value("person", json::object());
            if (kind == "duplicate") {
                for (const json& q : _c["persons"]) {
                    if (q["uid"] == uid) {
                        p = q;
                        p.update(d.value("person", json::object()));
                    }
                }
            }
            p["uid"] = uid;
            a = person(kind == "duplicate" ? _persons : _decoys, p);
            _placed.anchors[uid].pop_back();
        } else if (kind == "end_of_region") {
            // The doubled uid 0x40 bytes before the end of its own region.
            a = _end.base + _end.size - 0x40;
            _end.put32(a, uid);
            _end.put32(a + 4, uid);
            _end.put32(a + OFF_INDEX, d.value("index", std::uint32_t{0}));
        } else {
            throw std::runtime_error("unknown decoy kind \"" + kind + "\"");
        }
        _placed.anchors[uid].push_back(a);
        _placed.decoys.push_back({{"kind", kind}, {"uid", uid}, {"anchor", a}});
    }

    std::uint64_t team(std::uint64_t begin, std::uint64_t club) {
        const std::uint64_t t = _objects.alloc(0x200);
        const std::uint64_t link = _objects.alloc(0x40);
        _objects.put64(t + TEAM_LIST_WORD, begin);
        _objects.put64(t + TEAM_LIST_WORD + CLUB_LINK, link);
        _objects.put64(link + CLUB_SUB, club);
        return t;
    }

    void squad(const json& s) {
        const json members = s.value("members", json::array());
        const std::string slots = s.value("slots", "base");
        _squads.alloc(8 * SQUAD_GAP, 8);
        const std::uint64_t begin = _squads.alloc(8 * members.size(), 8);
        for (std::size_t i = 0; i < members.size(); ++i) {
            const std::uint32_t uid = members[i].get<std::uint32_t>();
            const auto it = _first.find(uid);
            if (it == _first.end()) {
                throw std::runtime_error("squad member " + std::to_string(uid) + " is not a person");
            }
            const bool anchor = slots == "anchor" || (slots == "alternate" && i % 2 == 1);
            _squads.put64(begin + 8 * i, anchor ? it->second : it->second + OFF_BASE);
        }
        _squads.alloc(8 * SQUAD_GAP, 8);
        // Owners the club search meets first (they come earlier in memory).
        for (const json& id : s.value("decoy_clubs", json::array())) {
            team(begin, ref(_clubs, id, "club"));
        }
        std::uint64_t t = 0;
        if (s.contains("club") && !s["club"].is_null()) {
            t = team(begin, ref(_clubs, s["club"], "club"));
        }
        _placed.squads.push_back(
            {{"club", s.value("club", json())}, {"begin", begin}, {"slots", members.size()}, {"team", t}});
    }

    const json& _c;
    Area _end, _decoys, _objects, _persons, _squads;
    std::map<std::string, std::uint64_t> _regions, _cities, _nations, _clubs, _languages;
    std::map<std::uint32_t, std::uint64_t> _first;  // uid -> its real record's anchor
    Placed _placed;
};

}  // namespace

std::uint64_t Area::alloc(std::size_t n, std::size_t align) {
    used = round_up(used, align);
    if (used + n > size) {
        throw std::runtime_error("area full");
    }
    const std::uint64_t a = base + used;
    used += n;
    return a;
}

void Area::put8(std::uint64_t a, std::uint8_t v) {
    *at(a) = v;
}
void Area::put16(std::uint64_t a, std::uint16_t v) {
    std::memcpy(at(a), &v, 2);
}
void Area::put32(std::uint64_t a, std::uint32_t v) {
    std::memcpy(at(a), &v, 4);
}
void Area::put64(std::uint64_t a, std::uint64_t v) {
    std::memcpy(at(a), &v, 8);
}
void Area::put_bytes(std::uint64_t a, const std::string& b) {
    std::memcpy(at(a), b.data(), b.size());
}

Area map_area(std::size_t size) {
    size = round_up(std::max<std::size_t>(size, 1), sim_system::page_size());
    return Area{sim_system::map_area(size), size, 0};
}

Placed lay_out(const json& career) {
    return Writer(career).run();
}

json synthetic_career(std::size_t persons, std::size_t squads, std::uint64_t seed) {
    static const char* const FIRST[] = {"James", "Luca",   "Mateo",  "Kenji", "Oliver", "Noah",   "Thiago", "Youssef",
                                        "Lars",  "Pierre", "Diego",  "Kwame", "Ivan",   "Marco",  "Sven",   "Jamal",
                                        "Hugo",  "Emil",   "Rafael", "Tomás", "Ansu",   "Bukayo", "Erling", "Jude"};
    static const char* const LAST[] = {"Smith",  "Rossi",     "García",    "Tanaka",   "Müller",  "Silva",
                                       "Dubois", "Nowak",     "Johansson", "Okafor",   "Petrov",  "Haddad",
                                       "Kim",    "Jensen",    "Costa",     "van Dijk", "de Jong", "O'Brien",
                                       "Mensah", "Fernández", "Kovač",     "Yılmaz"};
    static const char* const NATIONS[][3] = {{"ENG", "England", "English"}, {"ITA", "Italy", "Italian"},
                                             {"ESP", "Spain", "Spanish"},   {"JPN", "Japan", "Japanese"},
                                             {"GER", "Germany", "German"},  {"BRA", "Brazil", "Brazilian"},
                                             {"FRA", "France", "French"},   {"NGA", "Nigeria", "Nigerian"}};
    Rng rng{seed * 0x9E3779B97F4A7C15ull + 1};
    json c;
    c["regions"] = json::array({{{"id", "R1"}, {"name", "Greater London"}}, {{"id", "R2"}, {"name", "Lombardy"}}});
    c["cities"] = json::array(
        {{{"id", "C1"}, {"name", "London"}, {"region", "R1"}}, {{"id", "C2"}, {"name", "Milan"}, {"region", "R2"}}});
    c["nations"] = json::array();
    for (const auto& n : NATIONS) {
        c["nations"].push_back(
            {{"id", n[0]},
             {"name", n[1]},
             {"adjective", n[2]},
             {"languages", json::array({{{"name", n[2]}, {"share", 90}}, {{"name", "English"}, {"share", 20}}})}});
    }
    c["clubs"] = json::array();
    c["persons"] = json::array();
    std::set<std::uint32_t> used;
    for (std::size_t i = 0; i < persons; ++i) {
        std::uint32_t uid = 0;
        do {
            uid = static_cast<std::uint32_t>(1000000 + rng() % 2599000000ull);
        } while (!used.insert(uid).second);
        json p = {{"uid", uid},
                  {"index", i + 1},
                  {"first_name", FIRST[rng() % std::size(FIRST)]},
                  {"last_name", LAST[rng() % std::size(LAST)]},
                  {"nation", NATIONS[rng() % std::size(NATIONS)][0]},
                  {"city", rng() % 2 ? "C1" : "C2"},
                  {"height", 160 + rng() % 45},
                  {"birth_year", 1975 + rng() % 35},
                  {"birth_doy", 1 + rng() % 365},
                  {"skin", 1 + rng() % 20},
                  {"hair_length", rng() % 3}};
        json pers = json::array();
        for (int k = 0; k < 8; ++k) {
            pers.push_back(1 + rng() % 20);
        }
        p["personality"] = pers;
        c["persons"].push_back(p);
    }
    c["squads"] = json::array();
    for (std::size_t s = 0; s < squads && (s + 1) * 25 <= persons; ++s) {
        std::string id = "K";
        id += std::to_string(s);  // not "K" + ...: GCC 12 warns wrongly on that form
        c["clubs"].push_back(
            {{"id", id},
             {"name", std::string(LAST[s % std::size(LAST)]) + " United " + std::to_string(s)},
             {"colours", {{"primary", {rng() % 256, rng() % 256, rng() % 256}}, {"secondary", {255, 255, 255}}}}});
        json members = json::array();
        for (std::size_t m = 0; m < 25; ++m) {
            members.push_back(c["persons"][s * 25 + m]["uid"]);
        }
        c["squads"].push_back({{"club", id}, {"members", members}});
    }
    return c;
}

void pad(double gib, std::uint64_t seed) {
    constexpr std::size_t REGION = std::size_t{64} << 20;
    const auto total = static_cast<std::size_t>(gib * double(std::size_t{1} << 30));
    Rng rng{seed ^ 0xD1B54A32D192ED03ull};
    for (std::size_t done = 0; done < total; done += REGION) {
        const Area a = map_area(std::min(REGION, total - done));
        auto* w = reinterpret_cast<std::uint64_t*>(a.base);
        const std::size_t words = a.size / 8;
        for (std::size_t k = 0; k < words;) {
            // Runs of one kind of content, as a heap's objects come in runs.
            const std::uint64_t r = rng();
            const std::size_t run = std::min<std::size_t>(words - k, 8 + (r >> 32) % 504);
            switch (r % 5) {
                case 0:
                    break;  // zeros (fresh pages are zero already)
                case 1:
                    for (std::size_t i = 0; i < run; ++i) {
                        w[k + i] = rng() % 1000 | (rng() % 1000) << 32;
                    }
                    break;
                case 2:
                    for (std::size_t i = 0; i < run; ++i) {
                        w[k + i] = a.base + (rng() % a.size & ~std::uint64_t{7});
                    }
                    break;
                case 3:
                    for (std::size_t i = 0; i < run; ++i) {
                        float f[2] = {static_cast<float>(rng() % 100000) / 100.0f, 1.0f};
                        std::memcpy(&w[k + i], f, 8);
                    }
                    break;
                default:
                    for (std::size_t i = 0; i < run; ++i) {
                        w[k + i] = rng();
                    }
            }
            k += run;
        }
    }
}

}  // namespace layout
