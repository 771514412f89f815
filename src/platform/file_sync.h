#pragma once
// Durable files: forcing written bytes to the disk before a file is renamed
// into place, and the rename that replaces the old file in one step.
#include <string>

namespace file_sync {

// Flushes the open file descriptor's data to the storage device.
bool flush_to_disk(int fd);

// Puts the file `from` in place of `to` (UTF-8 paths, same folder), replacing
// an existing `to` in one step. `from` must be closed: Windows renames no
// open file. False, with the system's reason in `error`, when it could not;
// `from` is then left as it was.
bool replace_file(const std::string& from, const std::string& to, std::string& error);

}  // namespace file_sync
