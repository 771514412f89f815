#include <windows.h>

#include "test_pages.h"

namespace test_pages {

std::size_t page_size() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

std::uint8_t* map(std::size_t bytes, std::uint64_t hint) {
    void* at = nullptr;
    if (hint != 0) {
        at = VirtualAlloc(reinterpret_cast<void*>(hint), bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    }
    if (at == nullptr) {
        at = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    }
    return static_cast<std::uint8_t*>(at);
}

void protect_none(std::uint8_t* p, std::size_t bytes) {
    DWORD old = 0;
    VirtualProtect(p, bytes, PAGE_NOACCESS, &old);
}

void unmap(std::uint8_t* p, std::size_t) {
    VirtualFree(p, 0, MEM_RELEASE);
}

}  // namespace test_pages
