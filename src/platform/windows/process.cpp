// Windows process list: Toolhelp snapshots of the processes and of one
// process's modules; the executable name from the process's image path.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>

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

namespace {

// The matching processes, or nothing when the process list cannot be taken.
std::optional<std::vector<int>> listed(const std::vector<std::string>& names) {
    std::vector<int> pids;
    const Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap.ok()) {
        return std::nullopt;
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

// tasklist's answer on whether fm.exe runs, or nothing when it gave none in time.
std::optional<bool> tasklist_says_fm_runs() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 16)) {
        return std::nullopt;
    }
    const Handle reader(read_end);
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    // The system's own tasklist by its full path, never one found on the search path.
    wchar_t system[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        CloseHandle(write_end);
        return std::nullopt;
    }
    const std::wstring exe = std::wstring(system, n) + L"\\tasklist.exe";
    std::wstring command = L"\"" + exe + L"\" /FI \"IMAGENAME eq fm.exe\" /NH";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write_end;
    si.hStdError = write_end;
    si.hStdInput = nullptr;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &si, &pi);
    CloseHandle(write_end);
    if (!started) {
        return std::nullopt;
    }
    const Handle child(pi.hProcess);
    CloseHandle(pi.hThread);
    std::string out;
    const ULONGLONG deadline = GetTickCount64() + 6000;
    for (;;) {
        DWORD ready = 0;
        if (PeekNamedPipe(read_end, nullptr, 0, nullptr, &ready, nullptr) && ready > 0) {
            char buf[4096];
            DWORD got = 0;
            if (ReadFile(read_end, buf, sizeof buf, &got, nullptr) && got > 0) {
                out.append(buf, got);
            }
            continue;
        }
        if (WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0) {
            DWORD got = 0;
            char buf[4096];
            while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &ready, nullptr) && ready > 0 &&
                   ReadFile(read_end, buf, sizeof buf, &got, nullptr) && got > 0) {
                out.append(buf, got);
            }
            break;
        }
        if (GetTickCount64() > deadline) {
            TerminateProcess(pi.hProcess, 1);
            return std::nullopt;
        }
    }
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out.find("fm.exe") != std::string::npos;
}

}  // namespace

std::vector<int> pids_by_name(const std::vector<std::string>& names) {
    return listed(names).value_or(std::vector<int>());
}

std::optional<bool> fm_exe_running() {
    if (const auto pids = listed({"fm.exe", "fm"})) {
        return !pids->empty();
    }
    return tasklist_says_fm_runs();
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
