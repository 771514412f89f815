#include "platform/file_sync.h"

#include <unistd.h>

#include <cerrno>

namespace file_sync {

bool flush_to_disk(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace file_sync
