// Linux process memory: /proc/<pid>/maps for the regions, process_vm_readv
// for the bytes. A game under Wine keeps its heaps in anonymous private
// mappings and its images in file mappings, which is what the Windows types
// of the regions say.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <sstream>

#include "platform/process_memory.h"

namespace process_memory {
namespace {

// One process_vm_readv call moves at most about 2 GiB; larger reads loop.
constexpr std::size_t MAX_CALL = std::size_t{1} << 30;

std::string_view next_field(std::string_view& rest) {
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
}

bool parse_hex(std::string_view text, std::uint64_t& out) {
    if (text.empty()) {
        return false;
    }
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    return ec == std::errc() && ptr == text.data() + text.size();
}

std::uint32_t protect_of(std::string_view perms) {
    const bool r = perms[0] == 'r';
    const bool w = perms[1] == 'w';
    const bool x = perms[2] == 'x';
    if (!r) {
        return x ? PAGE_EXECUTE : PAGE_NOACCESS;
    }
    if (x) {
        return w ? PAGE_EXECUTE_READWRITE : PAGE_EXECUTE_READ;
    }
    return w ? PAGE_READWRITE : PAGE_READONLY;
}

std::string read_text(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string cause_of_refusal(int pid, int err) {
    if (err == ESRCH || err == ENOENT) {
        return "No process with this id is running.";
    }
    struct stat st {};
    const std::string dir = "/proc/" + std::to_string(pid);
    if (::stat(dir.c_str(), &st) == 0 && st.st_uid != ::getuid()) {
        return "The game runs as another user; run this program as the user who runs the game.";
    }
    std::string self(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    self.resize(n > 0 ? static_cast<size_t>(n) : 0);
    const std::string scope = read_text("/proc/sys/kernel/yama/ptrace_scope");
    std::string why = scope.empty() || scope == "0"
                          ? "The system does not let this program read another program's memory."
                          : "The system's Yama ptrace_scope setting is " + scope +
                                ", which lets a program read only the memory of the programs it started.";
    return why + " Allow it with \"sudo sysctl kernel.yama.ptrace_scope=0\", or give this program the right with " +
           "\"sudo setcap cap_sys_ptrace=eip " + (self.empty() ? std::string("<program>") : self) + "\".";
}

[[noreturn]] void refuse(int pid, int err) {
    throw OpenError(_refusal(pid, err));
}

// An istream over a file opened relative to the process's /proc folder, so a
// recycled process id never shows another process's map.
std::unique_ptr<std::istream> open_map(std::optional<int> dir_fd) {
    if (!dir_fd) {
        return std::make_unique<std::istringstream>();
    }
    const int fd = ::openat(*dir_fd, "maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::make_unique<std::istringstream>();
    }
    // The map is read a block at a time; the kernel resumes it by address, so
    // a map that changes meanwhile is still walked in ascending order.
    std::string text;
    char block[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, block, sizeof block)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            text.append(block, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return std::make_unique<std::istringstream>(std::move(text));
}

}  // namespace

std::string _refusal(int pid, int err) {
    return "OpenProcess failed pid=" + std::to_string(pid) + " err=" + std::to_string(err) + ". " +
           cause_of_refusal(pid, err);
}

std::optional<MapEntry> _parse_map_line(std::string_view line) {
    std::string_view rest = line;
    const std::string_view range = next_field(rest);
    const std::string_view perms = next_field(rest);
    next_field(rest);  // offset
    next_field(rest);  // device
    const std::string_view inode = next_field(rest);
    const size_t dash = range.find('-');
    MapEntry e;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    if (dash == std::string_view::npos || perms.size() < 4 || inode.empty() ||
        !parse_hex(range.substr(0, dash), start) || !parse_hex(range.substr(dash + 1), end) || end < start) {
        return std::nullopt;
    }
    const size_t path_start = rest.find_first_not_of(' ');
    e.path = path_start == std::string_view::npos ? std::string() : std::string(rest.substr(path_start));
    e.region.base = start;
    e.region.size = end - start;
    e.region.protect = protect_of(perms);
    e.state = perms.substr(0, 3) == "---" ? MEM_RESERVE : MEM_COMMIT;
    const bool anonymous = e.path.empty() || e.path.front() == '[';
    if (anonymous) {
        // [heap], [stack] and named anonymous memory are the process's own.
        e.region.type = MEM_PRIVATE;
    } else {
        // A private file mapping is a loaded image; a shared one a mapped file.
        e.region.type = perms[3] == 's' ? MEM_MAPPED : MEM_IMAGE;
    }
    return e;
}

RegionWalk::RegionWalk(std::unique_ptr<std::istream> map, bool only_private)
    : RegionWalk(
          [map = std::shared_ptr<std::istream>(std::move(map)),
           image_end = std::uint64_t{0}]() mutable -> std::optional<MapEntry> {
              std::string line;
              while (map && std::getline(*map, line)) {
                  auto e = _parse_map_line(line);
                  if (!e) {
                      continue;
                  }
                  // Wine maps some sections of an image anonymously, right after the
                  // image's file mappings (and a shared object's zero-filled data sits
                  // the same way): memory that continues an image is the image's. The
                  // reserved rest of the image's view ends it: Wine's address space is
                  // reservations end to end, and heaps lie inside them.
                  if (e->path.empty() && e->region.base == image_end && image_end != 0 && e->state == MEM_COMMIT) {
                      e->region.type = MEM_IMAGE;
                  }
                  image_end = e->region.type == MEM_IMAGE ? e->region.base + e->region.size : 0;
                  return e;
              }
              return std::nullopt;
          },
          only_private) {}

RegionWalk _walk_text(std::string maps, bool only_private) {
    return RegionWalk(std::make_unique<std::istringstream>(std::move(maps)), only_private);
}

ProcMem::ProcMem(int pid_) : pid(pid_) {
    if (pid <= 0) {
        refuse(pid, ESRCH);
    }
    const std::string dir = "/proc/" + std::to_string(pid);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        refuse(pid, errno);
    }
    h = fd;
    // The map must be readable, and so must the first readable byte: the
    // system checks the right to read at both places.
    const int map_fd = ::openat(fd, "maps", O_RDONLY | O_CLOEXEC);
    if (map_fd < 0) {
        const int err = errno;
        close();
        refuse(pid, err);
    }
    ::close(map_fd);
    for (const Region& r : regions()) {
        std::uint8_t byte = 0;
        iovec local{&byte, 1};
        iovec remote{reinterpret_cast<void*>(r.base), 1};
        if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) == 1) {
            break;
        }
        if (errno == EPERM || errno == ESRCH) {
            const int err = errno;
            close();
            refuse(pid, err);
        }
        // EFAULT: this region went away or cannot be copied; try the next.
    }
}

ProcMem::~ProcMem() {
    close();
}

void ProcMem::close() {
    if (h) {
        ::close(*h);
        h.reset();
    }
}

bool ProcMem::read_into(std::uint64_t addr, std::uint8_t* out, std::size_t size) const {
    if (!h || addr == 0 || addr > USER_TOP || size > USER_TOP - addr + 1) {
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const std::size_t want = std::min(size - done, MAX_CALL);
        iovec local{out + done, want};
        iovec remote{reinterpret_cast<void*>(addr + done), want};
        const ssize_t n = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < want) {
            return false;  // a short read: part of the range is not readable
        }
    }
    return true;
}

void ProcMem::read_many(const std::vector<ReadRequest>& requests, std::vector<std::uint8_t>& out,
                        std::vector<std::size_t>& at, std::vector<char>& ok) const {
    // The system copies whole elements of a call in order and stops at the
    // first one it cannot copy: that one failed, the next call goes on after it.
    constexpr std::size_t IOV = 1024;
    at.assign(requests.size(), 0);
    ok.assign(requests.size(), 0);
    std::size_t total = 0;
    for (std::size_t k = 0; k < requests.size(); ++k) {
        at[k] = total;
        total += requests[k].size;
    }
    out.resize(total);
    auto readable = [&](const ReadRequest& r) {
        return h && r.addr != 0 && r.addr <= USER_TOP && r.size <= USER_TOP - r.addr + 1 && r.size <= MAX_CALL;
    };
    std::vector<iovec> local;
    std::vector<iovec> remote;
    std::vector<std::size_t> which;
    std::size_t k = 0;
    while (k < requests.size()) {
        local.clear();
        remote.clear();
        which.clear();
        for (; k < requests.size() && local.size() < IOV; ++k) {
            const ReadRequest& r = requests[k];
            if (r.size == 0) {
                ok[k] = 1;
            } else if (readable(r)) {
                local.push_back({out.data() + at[k], r.size});
                remote.push_back({reinterpret_cast<void*>(r.addr), r.size});
                which.push_back(k);
            }
        }
        std::size_t done = 0;  // elements of this call settled
        while (done < which.size()) {
            const ssize_t n = ::process_vm_readv(pid, local.data() + done, which.size() - done, remote.data() + done,
                                                 which.size() - done, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
            while (done < which.size() && got >= local[done].iov_len) {
                got -= local[done].iov_len;
                ok[which[done++]] = 1;
            }
            if (n < 0 && errno == ESRCH) {
                break;  // the process is gone: nothing more can be read
            }
            ++done;  // the element the copy stopped at
        }
    }
}

RegionWalk ProcMem::regions(bool only_private) const {
    return RegionWalk(open_map(h), only_private);
}

HeapSpans ProcMem::heap_spans(const std::vector<Region>& heap) const {
    // A Windows program on this system runs under Wine, whose allocations
    // land wherever the Unix address space has room; a native stand-in maps
    // its heap inside the Windows band, which its regions hold as well.
    return HeapSpans::of_regions(heap);
}

}  // namespace process_memory
