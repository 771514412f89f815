// What every backend shares about processes: the name rule and the
// executable name of a Linux command line, which the tests and the Linux
// backend read.
#include <algorithm>
#include <cctype>

#include "platform/process.h"

namespace process {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

bool _name_matches(const std::vector<std::string>& names, std::string_view executable) {
    if (executable.empty()) {
        return false;
    }
    const std::string exe = lower(executable);
    for (const std::string& n : names) {
        const std::string l = lower(n);
        const bool has_exe = l.size() >= 4 && l.compare(l.size() - 4, 4, ".exe") == 0;
        if (exe == l || exe == (has_exe ? l.substr(0, l.size() - 4) : l + ".exe")) {
            return true;
        }
    }
    return false;
}

std::string _executable_name(std::string_view cmdline, std::string_view comm) {
    std::string_view first = cmdline.substr(0, cmdline.find('\0'));
    if (const size_t cut = first.find_last_of("/\\"); cut != std::string_view::npos) {
        first.remove_prefix(cut + 1);
    }
    if (!first.empty()) {
        return std::string(first);
    }
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) {
        comm.remove_suffix(1);
    }
    return std::string(comm);
}

std::optional<int> find_pid(const std::string& name) {
    const std::vector<int> pids = pids_by_name({name});
    if (pids.empty()) {
        return std::nullopt;
    }
    return pids.front();
}

}  // namespace process
