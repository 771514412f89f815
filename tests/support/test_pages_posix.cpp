#include <sys/mman.h>
#include <unistd.h>

#include "test_pages.h"

namespace test_pages {

std::size_t page_size() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::uint8_t* map(std::size_t bytes, std::uint64_t hint) {
    void* at = MAP_FAILED;
    if (hint != 0) {
        at = ::mmap(reinterpret_cast<void*>(hint), bytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    }
    if (at == MAP_FAILED) {
        at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    return at == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(at);
}

void protect_none(std::uint8_t* p, std::size_t bytes) {
    ::mprotect(p, bytes, PROT_NONE);
}

void unmap(std::uint8_t* p, std::size_t bytes) {
    ::munmap(p, bytes);
}

}  // namespace test_pages
