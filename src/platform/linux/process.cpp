// Linux process list: /proc/<pid>/cmdline and comm.
#include "platform/process.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

namespace process {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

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

std::vector<int> pids_by_name(const std::vector<std::string>& names) {
    std::set<std::string> wanted;
    for (const std::string& n : names) {
        const std::string l = lower(n);
        wanted.insert(l);
        const bool has_exe = l.size() >= 4 && l.compare(l.size() - 4, 4, ".exe") == 0;
        wanted.insert(has_exe ? l.substr(0, l.size() - 4) : l + ".exe");
    }
    std::vector<int> pids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string id = it->path().filename().string();
        if (!all_digits(id)) {
            continue;
        }
        const std::string name = _executable_name(slurp(it->path() / "cmdline"), slurp(it->path() / "comm"));
        if (!name.empty() && wanted.count(lower(name)) > 0) {
            pids.push_back(std::stoi(id));
        }
    }
    std::sort(pids.begin(), pids.end());  // the process list's order: by id
    return pids;
}

}  // namespace process
