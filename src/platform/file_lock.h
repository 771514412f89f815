#pragma once
// An exclusive lock between processes on a lock file: whoever holds it is the
// one writer of the file it guards. The operating system releases it when its
// holder ends, however it ends, so a killed writer never blocks the next one.
#include <cstdint>
#include <string>

namespace file_lock {

class Exclusive {
public:
    // Creates the lock file (UTF-8 path) when missing and waits until the lock
    // is held. Throws std::runtime_error with a readable message when the file
    // cannot be opened or locked.
    explicit Exclusive(const std::string& lock_path);
    ~Exclusive();
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;

private:
    // A file descriptor on Linux, a HANDLE on Windows.
    std::intptr_t _handle;
};

}  // namespace file_lock
