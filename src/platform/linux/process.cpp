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
#include <set>
#include <system_error>

#include "platform/process_memory.h"

namespace process {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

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

std::string _executable_name_of(int pid) {
    const std::filesystem::path dir = "/proc/" + std::to_string(pid);
    return _executable_name(slurp(dir / "cmdline"), slurp(dir / "comm"));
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
        const std::string name = _executable_name_of(std::stoi(id));
        if (!name.empty() && wanted.count(lower(name)) > 0) {
            pids.push_back(std::stoi(id));
        }
    }
    std::sort(pids.begin(), pids.end());  // the process list's order: by id
    return pids;
}

std::vector<Module> _parse_modules(std::string_view maps) {
    std::vector<Module> modules;
    std::map<std::string, size_t> index;  // path -> its entry
    std::vector<std::uint64_t> ends;
    // The image whose mappings end where the next line may continue it.
    constexpr size_t NONE = static_cast<size_t>(-1);
    size_t tail_of = NONE;
    std::uint64_t tail_end = 0;
    while (!maps.empty()) {
        const size_t eol = std::min(maps.find('\n'), maps.size());
        const auto e = process_memory::_parse_map_line(maps.substr(0, eol));
        maps.remove_prefix(std::min(eol + 1, maps.size()));
        if (!e) {
            continue;
        }
        const std::uint64_t start = e->region.base;
        const std::uint64_t end = start + e->region.size;
        if (e->path.empty() || e->path.front() != '/') {
            // Anonymous memory right after an image's mappings is the rest
            // of the image (Wine maps sections and the zero-filled data that
            // way, as the system does a shared object's), so the size is the
            // image's whole extent, as on Windows. Reserved space is not.
            if (e->path.empty() && tail_of != NONE && start == tail_end && e->state == process_memory::MEM_COMMIT) {
                ends[tail_of] = std::max(ends[tail_of], end);
                tail_end = end;
            } else {
                tail_of = NONE;
            }
            continue;  // and pseudo files such as [heap] are no modules
        }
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
        tail_of = e->region.type == process_memory::MEM_IMAGE ? it->second : NONE;
        tail_end = end;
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

std::optional<int> find_pid(const std::string& name) {
    const std::vector<int> pids = pids_by_name({name});
    if (pids.empty()) {
        return std::nullopt;
    }
    return pids.front();
}

}  // namespace process
