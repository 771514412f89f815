// Windows process list: Toolhelp snapshots of the processes and of one
// process's modules; the executable name from the process's image path.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>

#include "platform/process.h"
#include "wide_text.h"

namespace process {
namespace {

// Closes a snapshot or process handle on every path out.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return h != nullptr && h != INVALID_HANDLE_VALUE; }
};

std::string base_name(std::wstring_view path) {
    const size_t cut = path.find_last_of(L"\\/");
    return wide_text::to_utf8(cut == std::wstring_view::npos ? path : path.substr(cut + 1));
}

// The image path the system gives for a running process, or nothing.
std::optional<std::wstring> image_path(DWORD pid) {
    const Handle p(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!p.ok()) {
        return std::nullopt;
    }
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(p.h, 0, path.data(), &size)) {
        return std::nullopt;
    }
    path.resize(size);
    return path;
}

}  // namespace

std::string _executable_name_of(int pid) {
    if (pid <= 0) {
        return {};
    }
    if (const auto path = image_path(static_cast<DWORD>(pid))) {
        return base_name(*path);
    }
    // A process this user may not query still stands in the process list.
    const Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap.ok()) {
        return {};
    }
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap.h, &e); more; more = Process32NextW(snap.h, &e)) {
        if (e.th32ProcessID == static_cast<DWORD>(pid)) {
            return base_name(e.szExeFile);
        }
    }
    return {};
}

std::vector<int> pids_by_name(const std::vector<std::string>& names) {
    std::vector<int> pids;
    const Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap.ok()) {
        return pids;
    }
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap.h, &e); more; more = Process32NextW(snap.h, &e)) {
        if (e.th32ProcessID != 0 && _name_matches(names, base_name(e.szExeFile))) {
            pids.push_back(static_cast<int>(e.th32ProcessID));
        }
    }
    return pids;
}

std::vector<Module> _modules(int pid) {
    if (pid <= 0) {
        return {};
    }
    // A snapshot taken while the process loads or unloads a module fails
    // with ERROR_BAD_LENGTH; the next attempt usually succeeds.
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 5 && h == INVALID_HANDLE_VALUE; ++attempt) {
        h = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, static_cast<DWORD>(pid));
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_BAD_LENGTH) {
            break;
        }
    }
    const Handle snap(h);
    std::vector<Module> modules;
    if (!snap.ok()) {
        return modules;
    }
    MODULEENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Module32FirstW(snap.h, &e); more; more = Module32NextW(snap.h, &e)) {
        modules.push_back({reinterpret_cast<std::uint64_t>(e.modBaseAddr), static_cast<std::uint32_t>(e.modBaseSize),
                           wide_text::to_utf8(e.szModule), wide_text::to_utf8(e.szExePath)});
    }
    std::stable_sort(modules.begin(), modules.end(), [](const Module& a, const Module& b) { return a.base < b.base; });
    return modules;
}

}  // namespace process
