#pragma once
// The squad and club reader. A person record holds no club; while a squad
// screen is open the game holds a squad list (an array of pointers to the
// members' records) owned by a team object, which leads to the club and its
// kit colours. This reader finds that list from any one member.
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "common/json_file.h"

class PersonDBFM26;

namespace team_roster {

constexpr int MIN_SQUAD = 8;
constexpr int MAX_SQUAD = 60;  // slots looked at on each side of a referrer
constexpr int SCAN_MAX_RUN = 50;
constexpr int CLUB_MAX_RUN = 40;
constexpr std::uint64_t CLUB_LINK = 0x128;
constexpr std::uint64_t CLUB_SUB = 0x30;
constexpr std::uint64_t CLUB_NAME = 0xC0;
constexpr std::uint64_t CLUB_COLOUR_PTR = 0xB0;
constexpr std::uint64_t COL_PRIMARY = 0xA8;
constexpr std::uint64_t COL_SECONDARY = 0xA0;
constexpr std::uint32_t SLOT_UID_MIN = 1000000;
constexpr std::uint32_t SLOT_UID_MAX = 2600000000u;

using Rgb = std::array<int, 3>;

struct KitColour {
    QString text;  // "red (#C80000)"
    Rgb rgb;
};

// The club of one person; empty (no name, no colours) on a miss.
struct ClubInfo {
    std::optional<QString> club_name;
    std::vector<KitColour> club_colours;
    bool empty() const { return !club_name && club_colours.empty(); }
};
ojson to_json(const ClubInfo& c);

// The squad a person belongs to, or only `error`.
struct SquadScan {
    std::optional<QString> club_name;
    std::vector<QString> club_colours;
    std::vector<std::uint32_t> uids;                        // distinct, in slot order
    std::map<std::uint32_t, std::optional<QString>> names;  // uid -> name
    std::optional<QString> error;
};
ojson to_json(const SquadScan& s);

struct Run {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> members;  // (uid, anchor) per occupied slot
    std::uint64_t begin = 0;                                       // address of its first slot
};

SquadScan scan_team(std::optional<std::int64_t> uid, std::optional<int> pid = std::nullopt);

// The club of `uid` (without one: the person on screen, which needs the
// on-screen reading). Cached per game process for every member of the squad.
ClubInfo current_club(std::optional<std::int64_t> uid, std::optional<int> pid = std::nullopt);

// A colour word by hue, saturation and value.
std::optional<QString> colour_name(std::optional<Rgb> rgb);

// The steps.
std::optional<std::pair<std::uint32_t, std::uint64_t>> _uid_anchor(const PersonDBFM26& db, std::uint64_t p);
std::optional<Run> _squad_run(const PersonDBFM26& db, std::uint64_t ref_addr);
std::vector<std::uint64_t> _squad_refs(const PersonDBFM26& db, std::uint64_t base);
std::optional<std::uint64_t> _club_addr(const PersonDBFM26& db, std::uint64_t begin_addr);
std::vector<KitColour> _club_colours(const PersonDBFM26& db, std::optional<std::uint64_t> club_addr);
std::optional<Rgb> _bgra(const PersonDBFM26& db, std::uint64_t addr);
// Whether a club name passes: 1..40 characters, each from U+0020 to U+02FF.
bool _club_name_ok(const QString& name);

// Successful answers of current_club, for the process _CLUB_CACHE_PID.
inline std::map<std::uint32_t, ClubInfo> _CLUB_CACHE;
inline std::optional<int> _CLUB_CACHE_PID;
inline std::mutex _CLUB_LOCK;

}  // namespace team_roster
