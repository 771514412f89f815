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
    if (MoveFileExW(src.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    error = wide_text::error_text(GetLastError());
    return false;
}

}  // namespace file_sync
