// When a Windows process started, from its creation time.
#include <windows.h>

#include "platform/process.h"

namespace process {

std::optional<std::int64_t> start_time_ms(int pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    // The limited right is granted for processes of the same user even when
    // the game runs elevated, which full query rights are not.
    HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) {
        return std::nullopt;
    }
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    const BOOL ok = ::GetProcessTimes(h, &created, &exited, &kernel, &user);
    ::CloseHandle(h);
    if (!ok) {
        return std::nullopt;
    }
    // FILETIME counts 100 ns steps since 1601-01-01 UTC.
    constexpr std::int64_t EPOCH_DIFF_MS = 11644473600000LL;
    const std::uint64_t ticks = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10000ULL) - EPOCH_DIFF_MS;
}

}  // namespace process
