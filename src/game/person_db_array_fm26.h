#pragma once
// The person record reader: finds a person's native record in the game's
// memory by the doubled uid and decodes what a portrait needs. It is the one
// place that knows the record layout; the list, squad and demographics
// readers reuse its constants, its string decoding and its reader.
#include <QDate>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/json_file.h"
#include "game/mem_reader.h"
#include "game/record_index.h"

namespace person_db {

// Offsets from the anchor (the first of the two uid words).
constexpr std::int64_t OFF_HEIGHT = -0x66;
constexpr std::int64_t OFF_RECORD_BASE = -0x0C;
constexpr std::int64_t OFF_INDEX = -0x04;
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
constexpr std::uint8_t SEX_FEMALE_MASK = 0x10;
// Offsets inside the objects behind the record's pointers.
constexpr std::int64_t NAME_INNER = 0;
constexpr std::int64_t NAT_NAME = 0x18;
constexpr std::int64_t NAT_ADJ = 0x30;
constexpr std::int64_t LANG_VEC = 0x48;
constexpr std::int64_t LANG_NAME = 0x18;
constexpr std::int64_t CITY_NAME = 0x18;
constexpr std::int64_t CITY_REGION = 0x38;
constexpr std::int64_t REGION_NAME = 0x18;
// Bytes of a record from the anchor that the record check needs.
constexpr std::size_t RECORD_SPAN = 0x80;
constexpr std::size_t MAX_NAME_BYTES = 48;

inline const QStringList PERS_ORDER = {"adaptability",    "ambition",      "loyalty",     "pressure",
                                       "professionalism", "sportsmanship", "temperament", "controversy"};
// A game date as the settings give it: the day is 1..31 whatever the month.
struct GameDate {
    int year = 0;
    int month = 0;
    int day = 0;
};
constexpr GameDate CURRENT_GAME_DATE{2025, 8, 1};  // when the settings give none
constexpr double _REGION_TTL = 20.0;               // seconds a snapshot stays fresh

// The decoded person.
struct PersonRecord {
    std::int64_t uid = 0;
    std::optional<QString> name;
    std::optional<QString> first_name;
    std::optional<QString> last_name;
    std::optional<QString> nationality;
    std::optional<QString> nation_adjective;
    std::optional<QString> birth_city;
    std::optional<QString> birth_region;
    std::optional<int> height_cm;
    std::optional<int> birth_year;
    std::optional<QString> dob;
    std::optional<int> age;
    std::optional<QString> sex;
    std::optional<std::vector<std::pair<QString, int>>> personality_attrs;  // in PERS_ORDER order
    std::optional<QStringList> languages;
    std::optional<QString> primary_language;
    std::optional<int> skin_raw;
    std::optional<QString> hair_colour;  // never decoded
    std::optional<QString> hair_length;
    std::optional<QString> error;  // "record not found"; then only uid is set
};

ojson to_json(const PersonRecord& r);

// What one pass over every private readable region of one game process
// keeps: the record index of its bytes (not the bytes), which answers every
// record lookup as a search through a copy of them would.
struct RegionSnapshot {
    record_index::RecordIndex index;
    std::size_t regions = 0;  // regions read whole
    std::size_t covered = 0;  // their bytes
    std::chrono::steady_clock::time_point taken;
    std::size_t bytes() const { return index.bytes(); }
};
using SnapshotPtr = std::shared_ptr<const RegionSnapshot>;

// The shared snapshots, one per process id. A reader holds its snapshot by
// shared pointer, so dropping or replacing an entry never frees memory that
// a reader still scans.
inline std::map<int, SnapshotPtr> _REGION_CACHE;
inline std::mutex _REGION_LOCK;

// Drops the snapshot of one process, or every snapshot.
void release_region_cache(std::optional<int> pid = std::nullopt);

// The date ages are computed on: config.json's "game_date", else 2025-08-01.
GameDate _current_game_date();

// The age in whole years on `on` of a person born on `born`.
int _age_on(const QDate& born, const GameDate& on);

}  // namespace person_db

class PersonDBFM26 {
public:
    // The given process or else the running game. Throws OperationError:
    // "FM26 (fm.exe) not running / no career loaded", or the message of a
    // process that cannot be opened.
    explicit PersonDBFM26(std::optional<int> pid = std::nullopt);

    int pid = 0;
    std::unique_ptr<mem_reader::ProcMem> pm;

    // The anchor of the person's record, or nothing.
    std::optional<std::uint64_t> find_record(std::int64_t uid);
    // The decoded record, or {uid, error: "record not found"}.
    person_db::PersonRecord read(std::int64_t uid);
    void close();

    std::optional<std::uint16_t> _u16(std::uint64_t addr) const;
    std::optional<std::uint64_t> _u64(std::uint64_t addr) const;
    // The game string at `ptr`: a u32 byte count 1..48 and that many bytes of UTF-8.
    std::optional<QString> _lenstr(std::uint64_t ptr) const;
    // The string behind the object pointer at anchor + rec_off, at object + inner_off.
    std::optional<QString> _str_at(std::uint64_t anchor, std::int64_t rec_off, std::int64_t inner_off) const;
    // The first and last name joined, a missing part left out.
    std::optional<QString> _full_name(std::uint64_t anchor) const;
    // _full_name of many records at once, with the reads of each step made
    // together in a few calls: the same names, a fraction of the calls.
    std::vector<std::optional<QString>> _full_names(const std::vector<std::uint64_t>& anchors) const;
    // The text of a game string's bytes: valid UTF-8, else nothing.
    static std::optional<QString> _game_text(const std::uint8_t* bytes, std::size_t n);
    // The shared snapshot of this process, built when missing or stale.
    person_db::SnapshotPtr _cached_regions();
};

using PersonDB = PersonDBFM26;
