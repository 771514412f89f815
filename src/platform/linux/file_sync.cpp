#include "platform/file_sync.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace file_sync {

bool flush_to_disk(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool replace_file(const std::string& from, const std::string& to, std::string& error) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace file_sync
