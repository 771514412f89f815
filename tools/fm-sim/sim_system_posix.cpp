// fm-sim on Linux: its areas go at fixed addresses inside the band a Windows
// heap uses (unless told otherwise), so that the native stand-in looks like
// the game on Windows.
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "sim_system.h"

namespace sim_system {
namespace {

// Above 0x10000000000 like the game's heap objects; Linux would otherwise
// place mappings far above that band.
std::uint64_t next_free = 0x20000000000ull;

}  // namespace

std::size_t page_size() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

void set_arena_base(std::uint64_t base) {
    // The system's own choice would place the areas top down, out of the
    // order the layout relies on: the native areas always go at an address.
    if (base != 0) {
        next_free = base;
    }
}

std::uint64_t map_area(std::size_t size) {
    void* p = ::mmap(reinterpret_cast<void*>(next_free), size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED || reinterpret_cast<std::uint64_t>(p) != next_free) {
        throw std::runtime_error("cannot map memory at the arena's address");
    }
    const std::uint64_t at = next_free;
    next_free += size + 16 * page_size();
    return at;
}

void release(std::uint64_t base, std::size_t size) {
    ::munmap(reinterpret_cast<void*>(base), size);
}

bool restore(std::uint64_t base, std::size_t size) {
    void* p = ::mmap(reinterpret_cast<void*>(base), size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    return p != MAP_FAILED;
}

long pid() {
    return static_cast<long>(::getpid());
}

std::filesystem::path make_temp_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fm-sim-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    return tmpl;
}

void load_module(const std::filesystem::path& file) {
    {
        std::ofstream out(file, std::ios::binary);
        std::string image(64 * 1024, '\0');
        image.replace(0, 2, "MZ");
        out << image;
    }
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr || ::mmap(nullptr, 64 * 1024, PROT_READ, MAP_PRIVATE, fileno(f), 0) == MAP_FAILED) {
        throw std::runtime_error("cannot load " + file.string());
    }
    std::fclose(f);  // the mapping stays
}

bool exit_with_parent() {
    return ::prctl(PR_SET_PDEATHSIG, SIGTERM) == 0;
}

}  // namespace sim_system
