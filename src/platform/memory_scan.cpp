// Straightforward forms of the scanning kernels: memchr for the needle's first
// byte, then a compare. Correct first; the readers' speed depends on these.
#include "platform/memory_scan.h"

#include <cstring>

namespace memory_scan {
namespace {

void find_bytes(const std::uint8_t* data, std::size_t size, const std::uint8_t* needle, std::size_t n,
                std::vector<std::size_t>& out) {
    if (size < n) {
        return;
    }
    const std::uint8_t* p = data;
    const std::uint8_t* const last = data + (size - n);  // the last place a whole needle fits
    while (p <= last) {
        const void* hit = std::memchr(p, needle[0], static_cast<std::size_t>(last - p) + 1);
        if (hit == nullptr) {
            return;
        }
        p = static_cast<const std::uint8_t*>(hit);
        if (std::memcmp(p, needle, n) == 0) {
            out.push_back(static_cast<std::size_t>(p - data));
        }
        ++p;
    }
}

}  // namespace

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t le64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

void find_u32(const std::uint8_t* data, std::size_t size, std::uint32_t value, std::vector<std::size_t>& out) {
    std::uint8_t needle[4];
    for (int i = 0; i < 4; ++i) {
        needle[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    find_bytes(data, size, needle, 4, out);
}

void find_u64(const std::uint8_t* data, std::size_t size, std::uint64_t value, std::vector<std::size_t>& out) {
    std::uint8_t needle[8];
    for (int i = 0; i < 8; ++i) {
        needle[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    find_bytes(data, size, needle, 8, out);
}

void doubled_u32(const std::uint8_t* data, std::size_t size, std::uint32_t lo, std::uint32_t hi,
                 std::vector<std::size_t>& out) {
    const std::size_t words = size / 4;
    for (std::size_t i = 0; i + 1 < words; ++i) {
        const std::uint32_t w = le32(data + 4 * i);
        if (w >= lo && w <= hi && w == le32(data + 4 * i + 4)) {
            out.push_back(i);
        }
    }
}

void equal_u64(const std::uint8_t* data, std::size_t size, std::uint64_t value, std::vector<std::size_t>& out) {
    const std::size_t words = size / 8;
    for (std::size_t k = 0; k < words; ++k) {
        if (le64(data + 8 * k) == value) {
            out.push_back(k);
        }
    }
}

}  // namespace memory_scan
