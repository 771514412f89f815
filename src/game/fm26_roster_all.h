#pragma once
// Whole-memory passes over the game's person records: every loaded person as
// (uid, name) for the player picker, and the person behind a database row
// index. Both read the game's private regions afresh, not the snapshot.
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace fm26_roster_all {

constexpr std::uint32_t UID_MIN = 1;
constexpr std::uint32_t UID_MAX = 2600000000u;
// The nation pointer of a listed record must point where the game keeps its
// heap objects (ProcMem::heap_spans): on Windows into the band from
// WINDOWS_HEAP_LO up to, not including, WINDOWS_HEAP_HI; under Wine into one
// of the game's private regions.
constexpr int YEAR_MIN = 1940;
constexpr int YEAR_MAX = 2100;

using Player = std::pair<std::uint32_t, QString>;

// Every person record in memory, sorted by name ignoring case; empty without
// a game. Throws OperationError when the game cannot be opened.
std::vector<Player> list_loaded_players(std::optional<int> pid = std::nullopt);

// The one person whose record carries row index `midx`, or nothing (also
// when the index is ambiguous). The name may be absent. Never throws.
std::pair<std::optional<std::uint32_t>, std::optional<QString>> uid_for_index(std::optional<std::int64_t> midx,
                                                                              std::optional<int> pid = std::nullopt);

// Whether a decoded name goes into the list.
bool _plausible_name(const QString& name);

}  // namespace fm26_roster_all
