// What every backend shares about processes: the name rule, and the
// executable name and start time read from a Linux /proc text, which the
// tests and the Linux backend read.
#include <algorithm>
#include <cctype>
#include <string>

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

std::optional<std::int64_t> _start_time_from_stat(std::string_view stat, long ticks_per_second, std::int64_t boot_ms) {
    // The command name in parentheses may hold blanks and parentheses itself:
    // the fields are counted from the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos || ticks_per_second <= 0) {
        return std::nullopt;
    }
    std::string_view rest = stat.substr(close + 1);
    // After ')' come field 3 (state) onwards; starttime is field 22.
    for (int field = 3;; ++field) {
        const auto begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos) {
            return std::nullopt;
        }
        rest = rest.substr(begin);
        const auto end = std::min(rest.find(' '), rest.size());
        if (field == 22) {
            const std::string word(rest.substr(0, end));
            if (word.empty() ||
                !std::all_of(word.begin(), word.end(), [](unsigned char ch) { return std::isdigit(ch) != 0; })) {
                return std::nullopt;
            }
            const unsigned long long ticks = std::stoull(word);
            return boot_ms +
                   static_cast<std::int64_t>(ticks * 1000ULL / static_cast<unsigned long long>(ticks_per_second));
        }
        rest = rest.substr(end);
    }
}

}  // namespace process
