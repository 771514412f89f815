#pragma once
// Forcing written bytes to the disk before a file is renamed into place.

namespace file_sync {

// Flushes the open file descriptor's data to the storage device.
bool flush_to_disk(int fd);

}  // namespace file_sync
