#pragma once
// Processes, their executable names and their loaded modules. Plain C++; the
// backend reads the operating system's process list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace process {

// The ids of every running process whose executable name matches one of
// `names`, in the order of the process list; empty when it cannot be read.
// Names are compared in lower case, each with and without ".exe", so "FM"
// and "fm.exe" find the same processes.
std::vector<int> pids_by_name(const std::vector<std::string>& names);

// Whether an executable name answers to one of `names` by the rule above.
bool _name_matches(const std::vector<std::string>& names, std::string_view executable);

// The executable name of a process from its raw command line (NUL-separated
// words) and its short name: the base name of the first word, either path
// separator counting, else the short name. Under Wine the executable link
// names the loader, so the command line is what tells the program.
std::string _executable_name(std::string_view cmdline, std::string_view comm);

// The executable name of a running process; empty when it is gone.
std::string _executable_name_of(int pid);

// One loaded module of a process.
struct Module {
    std::uint64_t base = 0;  // load address
    std::uint32_t size = 0;  // the image's size (see _modules)
    std::string name;        // file name, e.g. "game_plugin.dll"
    std::string path;        // full path of the file
};

// The modules of a process in address order; empty when they cannot be listed.
// A Windows image's size is the one it declares, as the Windows module list
// gives it; another module's is the extent of its file mappings.
std::vector<Module> _modules(int pid);

// The modules described by a memory map in /proc/<pid>/maps form: every file
// mapping, one entry per path, based at its lowest start, sized to the end of
// its last mapping, the committed anonymous memory right after it included
// (where Wine keeps an image's zero-filled data).
std::vector<Module> _parse_modules(std::string_view maps);

// Whether the game's executable "fm.exe" (or "fm") runs: the process list;
// on Windows, when the list cannot be taken, the system's tasklist command
// (no console window, at most 6 s). Nothing when neither can tell.
std::optional<bool> fm_exe_running();

// The first process named `name`, or nothing.
std::optional<int> find_pid(const std::string& name = "fm.exe");

// When a process started, in milliseconds since 1970-01-01 UTC; nothing when
// it is gone or its times cannot be read.
std::optional<std::int64_t> start_time_ms(int pid);

// A start time from the Linux /proc figures: the process's start in clock
// ticks after boot (field 22 of /proc/<pid>/stat), ticks per second, and the
// boot time in milliseconds since 1970. Nothing when `stat` is malformed.
std::optional<std::int64_t> _start_time_from_stat(std::string_view stat, long ticks_per_second, std::int64_t boot_ms);

}  // namespace process
