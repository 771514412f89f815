// RLIMIT_FSIZE, with SIGXFSZ ignored so that a write past it fails instead of
// ending the process.
#include <sys/resource.h>

#include <csignal>

#include "file_size_limit.h"

namespace {
struct Saved {
    rlimit limit{};
    void (*handler)(int) = SIG_DFL;
};
}  // namespace

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    auto* saved = new Saved;
    saved->handler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved->limit);
    rlimit small = saved->limit;
    small.rlim_cur = static_cast<rlim_t>(bytes);
    _active = setrlimit(RLIMIT_FSIZE, &small) == 0;
    _saved = saved;
}

FileSizeLimit::~FileSizeLimit() {
    auto* saved = static_cast<Saved*>(_saved);
    setrlimit(RLIMIT_FSIZE, &saved->limit);
    std::signal(SIGXFSZ, saved->handler);
    delete saved;
}
