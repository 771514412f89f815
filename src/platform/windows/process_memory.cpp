// Windows process memory: a process handle with the right to read, regions
// from VirtualQueryEx, bytes from ReadProcessMemory.
// Before windows.h: its macros carry the names of the constants declared here.
#include "platform/process_memory.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "wide_text.h"

namespace process_memory {
namespace {

// Reads of more than this are made in several calls.
constexpr std::size_t MAX_CALL = std::size_t{1} << 30;

// The handle is kept in the int the interface holds: handles of a 64-bit
// process are 32-bit values by the system's own guarantee.
HANDLE handle_of(const std::optional<int>& h) {
    return h ? LongToHandle(*h) : nullptr;
}

std::string cause_of_refusal(int err) {
    switch (err) {
        case ERROR_INVALID_PARAMETER:
            return "No process with this id is running.";
        case ERROR_ACCESS_DENIED:
            return "The game runs as another user or as administrator; run this program as the same user, "
                   "elevated when the game is.";
        default:
            return "The game's memory cannot be read.";
    }
}

}  // namespace

std::string _refusal(int pid, int err) {
    return "OpenProcess failed pid=" + std::to_string(pid) + " err=" + std::to_string(err) + " (" +
           wide_text::error_text(static_cast<std::uint32_t>(err)) + "). " + cause_of_refusal(err);
}

ProcMem::ProcMem(int pid_) : pid(pid_) {
    if (pid <= 0) {
        throw OpenError(_refusal(pid, ERROR_INVALID_PARAMETER));
    }
    HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(pid));
    if (p == nullptr) {
        p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(pid));
    }
    if (p == nullptr) {
        throw OpenError(_refusal(pid, static_cast<int>(GetLastError())));
    }
    h = HandleToLong(p);
}

ProcMem::~ProcMem() {
    close();
}

void ProcMem::close() {
    if (h) {
        CloseHandle(handle_of(h));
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
        SIZE_T got = 0;
        // A copy that meets an unreadable page fails as a whole
        // (ERROR_PARTIAL_COPY): a short read is a failed read.
        if (!ReadProcessMemory(handle_of(h), reinterpret_cast<LPCVOID>(addr + done), out + done, want, &got) ||
            got != want) {
            return false;
        }
        done += want;
    }
    return true;
}

void ProcMem::read_many(const std::vector<ReadRequest>& requests, std::vector<std::uint8_t>& out,
                        std::vector<std::size_t>& at, std::vector<char>& ok) const {
    at.assign(requests.size(), 0);
    ok.assign(requests.size(), 0);
    std::size_t total = 0;
    for (std::size_t k = 0; k < requests.size(); ++k) {
        at[k] = total;
        total += requests[k].size;
    }
    out.resize(total);
    // Each ReadProcessMemory is a call into the system (under Wine a round
    // trip to its server): requests that lie close together are read as one
    // span, and only a span that cannot be read whole is read request by
    // request, so every answer is the one a single read would give.
    constexpr std::uint64_t GAP = 512;
    constexpr std::uint64_t SPAN = 64 << 10;
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < requests.size(); ++k) {
        const ReadRequest& r = requests[k];
        if (r.size == 0) {
            ok[k] = 1;
        } else if (r.addr != 0 && r.addr <= USER_TOP && r.size <= USER_TOP - r.addr + 1) {
            order.push_back(k);
        }
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return requests[a].addr < requests[b].addr; });
    std::vector<std::uint8_t> span;
    for (std::size_t i = 0; i < order.size();) {
        const std::uint64_t from = requests[order[i]].addr;
        std::uint64_t to = from + requests[order[i]].size;
        std::size_t j = i + 1;
        while (j < order.size() && requests[order[j]].addr <= to + GAP &&
               std::max(to, requests[order[j]].addr + requests[order[j]].size) - from <= SPAN) {
            to = std::max(to, requests[order[j]].addr + requests[order[j]].size);
            ++j;
        }
        bool whole = false;
        if (j - i > 1) {
            span.resize(static_cast<std::size_t>(to - from));
            whole = read_into(from, span.data(), span.size());
        }
        for (std::size_t g = i; g < j; ++g) {
            const std::size_t k = order[g];
            const ReadRequest& r = requests[k];
            if (whole) {
                std::memcpy(out.data() + at[k], span.data() + (r.addr - from), r.size);
                ok[k] = 1;
            } else {
                ok[k] = read_into(r.addr, out.data() + at[k], r.size) ? 1 : 0;
            }
        }
        i = j;
    }
}

RegionWalk ProcMem::regions(bool only_private) const {
    if (!h) {
        return RegionWalk(RegionWalk::Source(), only_private);
    }
    // The walk holds a handle of its own, so that one outliving close()
    // ends instead of asking a handle the system may have given to another.
    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle_of(h), GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return RegionWalk(RegionWalk::Source(), only_private);
    }
    const std::shared_ptr<void> process(own, CloseHandle);
    return RegionWalk(
        [process, at = std::uint64_t{0}]() mutable -> std::optional<MapEntry> {
            if (at >= USER_TOP) {
                return std::nullopt;
            }
            MEMORY_BASIC_INFORMATION info{};
            if (VirtualQueryEx(process.get(), reinterpret_cast<LPCVOID>(at), &info, sizeof info) == 0) {
                return std::nullopt;
            }
            MapEntry e;
            e.region.base = reinterpret_cast<std::uint64_t>(info.BaseAddress);
            e.region.size = info.RegionSize;
            e.region.protect = info.Protect;
            e.region.type = info.Type;
            e.state = info.State;
            // A region reported without size must not stall the walk.
            const std::uint64_t next = e.region.base + (info.RegionSize > 0 ? info.RegionSize : 0x1000);
            at = next > at ? next : at + 0x1000;
            return e;
        },
        only_private);
}

HeapSpans ProcMem::heap_spans(const std::vector<Region>& heap) const {
    // Windows keeps a 64-bit process's heap objects in its own band. Wine
    // runs the same program with its allocations wherever the Unix address
    // space has room (below 4 GiB or near the top), so under Wine the
    // process's private regions themselves are the rule.
    static const bool under_wine = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return under_wine ? HeapSpans::of_regions(heap) : HeapSpans::band(WINDOWS_HEAP_LO, WINDOWS_HEAP_HI);
}

}  // namespace process_memory
