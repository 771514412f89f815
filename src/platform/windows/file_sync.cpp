// Durable files on Windows: FlushFileBuffers on the descriptor's handle, and
// MoveFileExW, which replaces an existing target (std::rename does not) and
// returns only once the rename is on the disk.
#include <io.h>
#include <windows.h>

#include "platform/file_sync.h"
#include "wide_text.h"

namespace file_sync {

bool flush_to_disk(int fd) {
    const intptr_t h = _get_osfhandle(fd);
    if (h == -1 || h == -2) {
        return false;
    }
    return FlushFileBuffers(reinterpret_cast<HANDLE>(h)) != 0;
}

bool replace_file(const std::string& from, const std::string& to, std::string& error) {
    const std::wstring src = wide_text::from_utf8(from);
    const std::wstring dst = wide_text::from_utf8(to);
    // A target another program or writer holds open at this moment (a reader,
    // a virus scanner, a second writer's own replace) refuses for a moment
    // only: a few tries over about two seconds before giving up.
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (MoveFileExW(src.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        code = GetLastError();
        if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION) {
            break;
        }
        Sleep(50);
    }
    error = wide_text::error_text(code);
    return false;
}

}  // namespace file_sync
