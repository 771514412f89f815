// fm-sim as a Windows program: its areas are the system's own allocations,
// wherever the system (or Wine) puts them. They are carved in ascending order
// out of large reservations, so the layout keeps its order (decoys before
// the records they stand before), and the uncommitted rest between two areas
// keeps them apart as regions.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <thread>

#include "sim_system.h"

namespace sim_system {
namespace {

constexpr std::size_t BLOCK = std::size_t{4} << 30;  // address space only
// At an address asked for (e.g. below 4 GiB, where Wine has less room).
constexpr std::size_t BLOCK_AT = std::size_t{256} << 20;
constexpr std::size_t GAP = 64 * 1024;  // the allocation granularity

std::uint64_t wanted = 0;  // where the first reservation should go; 0: anywhere
std::uint64_t next_free = 0;
std::uint64_t block_end = 0;

void reserve(std::size_t at_least) {
    const std::size_t size = std::max(wanted != 0 ? BLOCK_AT : BLOCK, at_least + GAP);
    void* p = ::VirtualAlloc(reinterpret_cast<void*>(wanted), size, MEM_RESERVE, PAGE_NOACCESS);
    if (p == nullptr || (wanted != 0 && reinterpret_cast<std::uint64_t>(p) != wanted)) {
        throw std::runtime_error("cannot reserve memory for the arena (error " + std::to_string(::GetLastError()) +
                                 ")");
    }
    next_free = reinterpret_cast<std::uint64_t>(p);
    block_end = next_free + size;
    wanted = 0;  // further blocks go wherever the system has room
}

}  // namespace

std::size_t page_size() {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwPageSize;
}

void set_arena_base(std::uint64_t base) {
    wanted = base;
}

std::uint64_t map_area(std::size_t size) {
    if (next_free == 0 || block_end - next_free < size + GAP) {
        reserve(size);
    }
    void* p = ::VirtualAlloc(reinterpret_cast<void*>(next_free), size, MEM_COMMIT, PAGE_READWRITE);
    if (p == nullptr) {
        throw std::runtime_error("cannot commit memory for the arena (error " + std::to_string(::GetLastError()) + ")");
    }
    const std::uint64_t at = next_free;
    next_free += (size + GAP + GAP - 1) / GAP * GAP;
    return at;
}

void release(std::uint64_t base, std::size_t size) {
    ::VirtualFree(reinterpret_cast<void*>(base), size, MEM_DECOMMIT);
}

bool restore(std::uint64_t base, std::size_t size) {
    return ::VirtualAlloc(reinterpret_cast<void*>(base), size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

long pid() {
    return static_cast<long>(::GetCurrentProcessId());
}

std::filesystem::path make_temp_dir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("fm-sim-" + std::to_string(rd() % 100000000u));
        std::error_code ec;
        if (std::filesystem::create_directory(dir, ec)) {
            return dir;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

void load_module(const std::filesystem::path& file) {
    // A copy of this program, loaded as a library without running it: a real
    // image in the module list, from the edition's folder.
    wchar_t self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::error_code ec;
    if (n == 0 || n == MAX_PATH ||
        !std::filesystem::copy_file(self, file, std::filesystem::copy_options::overwrite_existing, ec)) {
        throw std::runtime_error("cannot copy the module to " + file.string());
    }
    if (::LoadLibraryExW(file.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES) == nullptr) {
        throw std::runtime_error("cannot load " + file.string() + " (error " + std::to_string(::GetLastError()) + ")");
    }
}

bool exit_with_parent() {
    // A Windows process has no such signal (and under Wine the parent may be
    // a Unix process it cannot see).
    return false;
}

}  // namespace sim_system
