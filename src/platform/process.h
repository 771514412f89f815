#pragma once
// Processes and their executable names. Plain C++; the backend reads the
// operating system's process list.
#include <string>
#include <string_view>
#include <vector>

namespace process {

// The ids of every running process whose executable name matches one of
// `names`, in the order of the process list; empty when it cannot be read.
// Names are compared in lower case, each with and without ".exe", so "FM"
// and "fm.exe" find the same processes.
std::vector<int> pids_by_name(const std::vector<std::string>& names);

// The executable name of a process from its raw command line (NUL-separated
// words) and its short name: the base name of the first word, either path
// separator counting, else the short name. Under Wine the executable link
// names the loader, so the command line is what tells the program.
std::string _executable_name(std::string_view cmdline, std::string_view comm);

}  // namespace process
