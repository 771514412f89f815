// Fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP) end in a
// handler that writes only with async-signal-safe calls: the fault, the
// crashing thread's stack, then each other thread's stack, which that thread
// writes itself when signalled, since a thread can only walk its own stack.
#include "platform/crash_handler.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace crash_handler {
namespace {

int g_fd = -1;
std::atomic<bool> g_crashing{false};
std::atomic<pid_t> g_dumped{0};
constexpr int kFrames = 64;
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
int dump_signal() {
    return SIGRTMIN + 3;
}

void put(const char* s) {
    size_t n = std::strlen(s);
    while (n > 0) {
        ssize_t w = ::write(g_fd, s, n);
        if (w <= 0) {
            return;
        }
        s += w;
        n -= static_cast<size_t>(w);
    }
}

// Formats an unsigned number without allocating.
const char* num(unsigned long long v, char* buf, size_t size, int base = 10, int width = 0) {
    char* p = buf + size - 1;
    *p = '\0';
    do {
        *--p = "0123456789abcdef"[v % base];
        v /= base;
        --width;
    } while ((v != 0 || width > 0) && p > buf);
    return p;
}

pid_t gettid_() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

void put_thread_head(pid_t tid) {
    char path[64] = "/proc/self/task/";
    char b[24];
    std::strcat(path, num(static_cast<unsigned long long>(tid), b, sizeof b));
    std::strcat(path, "/comm");
    char name[32] = {0};
    int fd = ::open(path, O_RDONLY);
    if (fd >= 0) {
        ssize_t r = ::read(fd, name, sizeof name - 1);
        ::close(fd);
        if (r > 0 && name[r - 1] == '\n') {
            name[r - 1] = '\0';
        }
    }
    put("Thread ");
    put(num(static_cast<unsigned long long>(tid), b, sizeof b));
    put(" (");
    put(name);
    put("):\n");
}

void put_stack() {
    void* frames[kFrames];
    int n = ::backtrace(frames, kFrames);
    ::backtrace_symbols_fd(frames, n, g_fd);
}

const char* fault_name(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV (access violation)";
        case SIGBUS:
            return "SIGBUS (bus error)";
        case SIGILL:
            return "SIGILL (illegal instruction)";
        case SIGFPE:
            return "SIGFPE (arithmetic fault)";
        case SIGABRT:
            return "SIGABRT (abort)";
        case SIGTRAP:
            return "SIGTRAP (trap)";
        default:
            return "fatal signal";
    }
}

void on_dump(int, siginfo_t*, void*) {
    int saved = errno;
    put_thread_head(gettid_());
    put_stack();
    put("\n");
    g_dumped.store(gettid_());
    errno = saved;
}

void dump_other_threads(pid_t self) {
    int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY);
    if (dir < 0) {
        return;
    }
    alignas(8) char buf[4096];
    for (;;) {
        long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        for (long off = 0; off < n;) {
            auto* d = reinterpret_cast<dirent64*>(buf + off);
            off += d->d_reclen;
            pid_t tid = 0;
            for (const char* c = d->d_name; *c >= '0' && *c <= '9'; ++c) {
                tid = tid * 10 + (*c - '0');
            }
            if (tid <= 0 || tid == self) {
                continue;
            }
            g_dumped.store(0);
            if (::syscall(SYS_tgkill, ::getpid(), tid, dump_signal()) != 0) {
                continue;
            }
            // A thread that cannot answer (blocked signals, stuck in the kernel)
            // is given half a second and then skipped.
            timespec slice{0, 5'000'000};
            for (int i = 0; i < 100 && g_dumped.load() != tid; ++i) {
                ::nanosleep(&slice, nullptr);
            }
            if (g_dumped.load() != tid) {
                put_thread_head(tid);
                put("  (no stack: the thread did not answer)\n\n");
            }
        }
    }
    ::close(dir);
}

void on_fatal(int sig, siginfo_t* info, void*) {
    if (g_crashing.exchange(true)) {
        // A second fault while reporting: let the default action end the process.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    char b[32];
    put("\n=== Fatal fault: ");
    put(fault_name(sig));
    if (sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE) {
        put(" at address 0x");
        put(num(reinterpret_cast<unsigned long long>(info->si_addr), b, sizeof b, 16));
    }
    put(", unix time ");
    put(num(static_cast<unsigned long long>(::time(nullptr)), b, sizeof b));
    put(", pid ");
    put(num(static_cast<unsigned long long>(::getpid()), b, sizeof b));
    put(" ===\nCrashing thread: ");
    const pid_t self = gettid_();
    put_thread_head(self);
    put_stack();
    put("\n");
    dump_other_threads(self);
    put("=== end of report ===\n");
    ::fsync(g_fd);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

bool install(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    g_fd = fd;
    // The first backtrace() loads the unwinder, which allocates: do it now,
    // not inside a signal handler.
    void* warm[2];
    ::backtrace(warm, 2);

    // An alternate stack so that a stack overflow can still be reported.
    static std::array<char, 1 << 16> alt_stack;
    stack_t ss{};
    ss.ss_sp = alt_stack.data();
    ss.ss_size = alt_stack.size();
    ::sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = on_fatal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatal) {
        ::sigaction(sig, &sa, nullptr);
    }
    struct sigaction dump {};
    dump.sa_sigaction = on_dump;
    dump.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&dump.sa_mask);
    ::sigaction(dump_signal(), &dump, nullptr);
    return true;
}

std::string current_stack(int skip) {
    void* frames[kFrames];
    int n = ::backtrace(frames, kFrames);
    char** names = ::backtrace_symbols(frames, n);
    std::string out;
    for (int i = 1 + skip; i < n; ++i) {
        out += "  ";
        out += names != nullptr ? names[i] : "?";
        out += '\n';
    }
    std::free(names);
    return out;
}

}  // namespace crash_handler
