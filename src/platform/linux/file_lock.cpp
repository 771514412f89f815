#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace file_lock {
namespace {

// Locks of the open file description, not of the process: two threads that
// each open the file exclude each other too, and closing another descriptor
// of the same file elsewhere in the process never drops the lock.
bool lock_whole_file(int fd, int& error) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    int rc;
    do {
        rc = ::fcntl(fd, F_OFD_SETLKW, &fl);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOLCK) {
        error = errno;
        return false;
    }
    // Kernels or file systems without lock of the open file description.
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    error = rc == 0 ? 0 : errno;
    return rc == 0;
}

}  // namespace

Exclusive::Exclusive(const std::string& lock_path) : _handle(-1) {
    int fd;
    do {
        fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw std::runtime_error("cannot open the lock file " + lock_path + ": " + std::strerror(errno));
    }
    int error = 0;
    if (!lock_whole_file(fd, error)) {
        ::close(fd);
        throw std::runtime_error("cannot lock " + lock_path + ": " + std::strerror(error));
    }
    _handle = fd;
}

Exclusive::~Exclusive() {
    // Closing the last descriptor of the description releases the lock.
    ::close(static_cast<int>(_handle));
}

}  // namespace file_lock
