#pragma once
// What fm-sim asks of the operating system, one file per system (chosen by
// the build): memory for the career's areas, the process id, a temporary
// folder, the game's module, and an end with the process that started it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace sim_system {

std::size_t page_size();

// Where the next area goes: at `base` and upwards, or, with 0, wherever the
// system's allocator puts memory. Set before the first area.
void set_arena_base(std::uint64_t base);

// `size` bytes (a multiple of the page size) of zeroed read-write memory,
// above every area before it, with unmapped space after it so that the system
// never joins two areas into one region. Throws std::runtime_error.
std::uint64_t map_area(std::size_t size);

// Takes an area's memory away (the region is no longer readable) and gives
// it back zeroed; false when it cannot come back.
void release(std::uint64_t base, std::size_t size);
bool restore(std::uint64_t base, std::size_t size);

// The id the system's process list knows this process by (under Wine the
// Windows one; a Unix reader takes the id of the process it started).
long pid();

// A new empty folder under the temporary folder. Throws std::runtime_error.
std::filesystem::path make_temp_dir();

// The game's plug-in module at `file` (made here), mapped or loaded as the
// system loads a module. Throws std::runtime_error.
void load_module(const std::filesystem::path& file);

// Ends this process as on SIGTERM once the process that started it is gone;
// false where the system cannot (then the end of standard input stands for it).
bool exit_with_parent();

}  // namespace sim_system
