// Linux process list: /proc/<pid>/cmdline and comm; modules from the file
// mappings of /proc/<pid>/maps.
#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>

#include "platform/process_memory.h"

namespace process {
namespace {

// A /proc file of a process that ends while it is read fails the read itself
// (ESRCH), which a C++ stream turns into an exception: plain reads, and what
// could not be read counts as empty.
std::string slurp(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n < 0) {
                out.clear();
            }
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

std::string _executable_name_of(int pid) {
    const std::filesystem::path dir = "/proc/" + std::to_string(pid);
    return _executable_name(slurp(dir / "cmdline"), slurp(dir / "comm"));
}

std::vector<int> pids_by_name(const std::vector<std::string>& names) {
    std::vector<int> pids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string id = it->path().filename().string();
        if (!all_digits(id)) {
            continue;
        }
        const std::string name = _executable_name_of(std::stoi(id));
        if (_name_matches(names, name)) {
            pids.push_back(std::stoi(id));
        }
    }
    std::sort(pids.begin(), pids.end());  // the process list's order: by id
    return pids;
}

std::optional<bool> fm_exe_running() {
    // The process list of this system never fails as a whole: an unreadable
    // entry is left out, so the answer is always known.
    return !pids_by_name({"fm.exe", "fm"}).empty();
}

std::vector<Module> _parse_modules(std::string_view maps) {
    std::vector<Module> modules;
    std::map<std::string, size_t> index;  // path -> its entry
    std::vector<std::uint64_t> ends;
    while (!maps.empty()) {
        const size_t eol = std::min(maps.find('\n'), maps.size());
        const auto e = process_memory::_parse_map_line(maps.substr(0, eol));
        maps.remove_prefix(std::min(eol + 1, maps.size()));
        if (!e || e->path.empty() || e->path.front() != '/') {
            continue;  // anonymous memory and pseudo files such as [heap]
        }
        const std::uint64_t start = e->region.base;
        const std::uint64_t end = start + e->region.size;
        const auto [it, fresh] = index.emplace(e->path, modules.size());
        if (fresh) {
            const size_t cut = e->path.find_last_of('/');
            modules.push_back({start, 0, e->path.substr(cut + 1), e->path});
            ends.push_back(end);
        } else {
            Module& m = modules[it->second];
            m.base = std::min(m.base, start);
            ends[it->second] = std::max(ends[it->second], end);
        }
    }
    for (size_t i = 0; i < modules.size(); ++i) {
        const std::uint64_t span = ends[i] - modules[i].base;
        modules[i].size =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(span, std::numeric_limits<std::uint32_t>::max()));
    }
    std::stable_sort(modules.begin(), modules.end(), [](const Module& a, const Module& b) { return a.base < b.base; });
    return modules;
}

std::vector<Module> _modules(int pid) {
    if (pid <= 0) {
        return {};
    }
    return _parse_modules(slurp("/proc/" + std::to_string(pid) + "/maps"));
}

}  // namespace process
