#pragma once
// A full disk, as far as this process's writes can tell: while a limit is in
// force, writes past `bytes` in one file fail. Where the system has no such
// limit, active() is false and the test skips.
#include <cstdint>

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return _active; }

private:
    bool _active = false;
    void* _saved = nullptr;  // the system's own state before the limit
};
