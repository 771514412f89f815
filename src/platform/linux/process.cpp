// Linux process list: /proc/<pid>/cmdline and comm; modules from the file
// mappings of /proc/<pid>/maps.
#include "platform/process.h"

#include <fcntl.h>
#include <time.h>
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

namespace {

// A module as the map shows it: where its file mappings end, and where the
// anonymous memory right after them ends.
struct Mapped {
    Module module;
    std::uint64_t file_end = 0;
    std::uint64_t tail_end = 0;
};

std::vector<Mapped> parse_maps(std::string_view maps) {
    std::vector<Mapped> modules;
    std::map<std::string, size_t> index;  // path -> its entry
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
            // Anonymous memory right after an image's mappings may be the
            // rest of the image (Wine maps sections and the zero-filled data
            // that way, as the system does a shared object's). Reserved
            // space is not.
            if (e->path.empty() && tail_of != NONE && start == tail_end && e->state == process_memory::MEM_COMMIT) {
                modules[tail_of].tail_end = std::max(modules[tail_of].tail_end, end);
                tail_end = end;
            } else {
                tail_of = NONE;
            }
            continue;  // and pseudo files such as [heap] are no modules
        }
        const auto [it, fresh] = index.emplace(e->path, modules.size());
        if (fresh) {
            const size_t cut = e->path.find_last_of('/');
            modules.push_back({{start, 0, e->path.substr(cut + 1), e->path}, end, end});
        } else {
            Mapped& m = modules[it->second];
            m.module.base = std::min(m.module.base, start);
            m.file_end = std::max(m.file_end, end);
            m.tail_end = std::max(m.tail_end, end);
        }
        tail_of = e->region.type == process_memory::MEM_IMAGE ? it->second : NONE;
        tail_end = end;
    }
    return modules;
}

std::uint32_t span(std::uint64_t base, std::uint64_t end) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(end - base, std::numeric_limits<std::uint32_t>::max()));
}

std::vector<Module> sorted(std::vector<Module> modules) {
    std::stable_sort(modules.begin(), modules.end(), [](const Module& a, const Module& b) { return a.base < b.base; });
    return modules;
}

std::uint32_t le32_at(const std::vector<std::uint8_t>& b, size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The size a Windows image loaded at `base` declares (SizeOfImage, what the
// Windows module list reports); 0 when the bytes there are no such image,
// nothing when they cannot be read.
std::optional<std::uint32_t> pe_image_size(const process_memory::ProcMem& pm, std::uint64_t base) {
    const auto dos = pm.read(base, 0x40);
    if (!dos) {
        return std::nullopt;
    }
    if ((*dos)[0] != 'M' || (*dos)[1] != 'Z') {
        return 0;
    }
    const std::uint32_t nt_at = le32_at(*dos, 0x3C);
    if (nt_at < 0x40 || nt_at > 0x1000) {
        return 0;
    }
    const auto nt = pm.read(base + nt_at, 0x54);  // signature, file header, the optional header to SizeOfImage
    if (!nt || (*nt)[0] != 'P' || (*nt)[1] != 'E' || (*nt)[2] != 0 || (*nt)[3] != 0) {
        return 0;
    }
    const std::uint32_t magic = (*nt)[24] | (*nt)[25] << 8;
    if (magic != 0x10B && magic != 0x20B) {
        return 0;
    }
    return le32_at(*nt, 24 + 56);
}

}  // namespace

std::vector<Module> _parse_modules(std::string_view maps) {
    std::vector<Module> modules;
    for (const Mapped& m : parse_maps(maps)) {
        modules.push_back(m.module);
        modules.back().size = span(m.module.base, m.tail_end);
    }
    return sorted(std::move(modules));
}

std::vector<Module> _modules(int pid) {
    if (pid <= 0) {
        return {};
    }
    const std::vector<Mapped> mapped = parse_maps(slurp("/proc/" + std::to_string(pid) + "/maps"));
    std::optional<process_memory::ProcMem> pm;
    try {
        pm.emplace(pid);
    } catch (const process_memory::OpenError&) {
        // The map alone then says what it can.
    }
    std::vector<Module> modules;
    for (const Mapped& m : mapped) {
        modules.push_back(m.module);
        // A Windows image declares its size; anything else (a shared object,
        // a mapped file) is its file mappings, since the memory after them
        // may as well be a neighbour's.
        const auto declared = pm ? pe_image_size(*pm, m.module.base) : std::nullopt;
        modules.back().size = !declared   ? span(m.module.base, m.tail_end)
                              : *declared ? *declared
                                          : span(m.module.base, m.file_end);
    }
    return sorted(std::move(modules));
}

std::optional<std::int64_t> start_time_ms(int pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) {
        return std::nullopt;
    }
    // The kernel counts a start from boot including suspended time, as the
    // boot-time clock does; the wall clock minus that clock is the moment of
    // boot to the millisecond, where /proc/stat's btime has whole seconds.
    timespec real{};
    timespec boot{};
    if (::clock_gettime(CLOCK_REALTIME, &real) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) {
        return std::nullopt;
    }
    const std::int64_t boot_ms = (static_cast<std::int64_t>(real.tv_sec) - boot.tv_sec) * 1000 +
                                 (static_cast<std::int64_t>(real.tv_nsec) - boot.tv_nsec) / 1000000;
    return _start_time_from_stat(stat, ::sysconf(_SC_CLK_TCK), boot_ms);
}

}  // namespace process
