// The scanning kernels. The portable forms are the reference: plain loops
// (memchr for a needle's first byte). The vector forms come from
// memory_scan_simd.inc, compiled once for SSE4.2 and once for AVX2 with the
// processor's choice made at run time, so one build serves every processor
// the game runs on.
#include "platform/memory_scan.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace memory_scan {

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

namespace portable {
namespace {

void find_bytes_from(const std::uint8_t* data, std::size_t size, const std::uint8_t* needle, std::size_t n,
                     std::size_t start, std::vector<std::size_t>& out) {
    if (size < n || start > size - n) {
        return;
    }
    const std::uint8_t* p = data + start;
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

template <std::size_t N>
void le_bytes(std::uint64_t value, std::uint8_t (&needle)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        needle[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

void find_u32_from(const std::uint8_t* data, std::size_t size, std::uint32_t value, std::size_t start,
                   std::vector<std::size_t>& out) {
    std::uint8_t needle[4];
    le_bytes(value, needle);
    find_bytes_from(data, size, needle, 4, start, out);
}

void find_u64_from(const std::uint8_t* data, std::size_t size, std::uint64_t value, std::size_t start,
                   std::vector<std::size_t>& out) {
    std::uint8_t needle[8];
    le_bytes(value, needle);
    find_bytes_from(data, size, needle, 8, start, out);
}

void doubled_u32_from(const std::uint8_t* data, std::size_t size, std::uint32_t lo, std::uint32_t hi, std::size_t start,
                      std::vector<std::size_t>& out) {
    const std::size_t words = size / 4;
    for (std::size_t i = start; i + 1 < words; ++i) {
        const std::uint32_t w = le32(data + 4 * i);
        if (w >= lo && w <= hi && w == le32(data + 4 * i + 4)) {
            out.push_back(i);
        }
    }
}

void equal_u64_from(const std::uint8_t* data, std::size_t size, std::uint64_t value, std::size_t start,
                    std::vector<std::size_t>& out) {
    const std::size_t words = size / 8;
    for (std::size_t k = start; k < words; ++k) {
        if (le64(data + 8 * k) == value) {
            out.push_back(k);
        }
    }
}

void find_u32(const std::uint8_t* data, std::size_t size, std::uint32_t value, std::vector<std::size_t>& out) {
    find_u32_from(data, size, value, 0, out);
}

void find_u64(const std::uint8_t* data, std::size_t size, std::uint64_t value, std::vector<std::size_t>& out) {
    find_u64_from(data, size, value, 0, out);
}

void doubled_u32(const std::uint8_t* data, std::size_t size, std::uint32_t lo, std::uint32_t hi,
                 std::vector<std::size_t>& out) {
    doubled_u32_from(data, size, lo, hi, 0, out);
}

void equal_u64(const std::uint8_t* data, std::size_t size, std::uint64_t value, std::vector<std::size_t>& out) {
    equal_u64_from(data, size, value, 0, out);
}

std::size_t next_doubled(const std::uint8_t* data, std::size_t size, std::size_t from) {
    for (std::size_t i = from; i + 8 <= size; ++i) {
        if (le32(data + i) == le32(data + i + 4)) {
            return i;
        }
    }
    return size;
}

std::size_t period4_end(const std::uint8_t* data, std::size_t size, std::size_t from) {
    std::size_t k = from;
    while (k + 4 < size && data[k] == data[k + 4]) {
        ++k;
    }
    return k;
}

}  // namespace portable

#if defined(__x86_64__)

// GCC and clang each have their own way to compile a block for another
// instruction set.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse4.2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse4.2")
#endif
namespace sse42 {
struct V {
    using T = __m128i;
    static constexpr std::size_t W = 16;
    static T load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static T set8(std::uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static T set32(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static T set64(std::uint64_t v) { return _mm_set1_epi64x(static_cast<long long>(v)); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    static T or_(T a, T b) { return _mm_or_si128(a, b); }
    static T eq8(T a, T b) { return _mm_cmpeq_epi8(a, b); }
    static T eq16(T a, T b) { return _mm_cmpeq_epi16(a, b); }
    static T eq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    static T eq64(T a, T b) { return _mm_cmpeq_epi64(a, b); }
    static T max32u(T a, T b) { return _mm_max_epu32(a, b); }
    static T min32u(T a, T b) { return _mm_min_epu32(a, b); }
    static bool nonzero(T v) { return _mm_testz_si128(v, v) == 0; }
    static std::uint64_t mask8(T v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
    static std::uint64_t mask32(T v) { return static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(v))); }
    static std::uint64_t mask64(T v) { return static_cast<std::uint32_t>(_mm_movemask_pd(_mm_castsi128_pd(v))); }
};
#include "platform/memory_scan_simd.inc"
}  // namespace sse42
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
struct V {
    using T = __m256i;
    static constexpr std::size_t W = 32;
    static T load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static T set8(std::uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static T set32(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static T set64(std::uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }
    static T and_(T a, T b) { return _mm256_and_si256(a, b); }
    static T or_(T a, T b) { return _mm256_or_si256(a, b); }
    static T eq8(T a, T b) { return _mm256_cmpeq_epi8(a, b); }
    static T eq16(T a, T b) { return _mm256_cmpeq_epi16(a, b); }
    static T eq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    static T eq64(T a, T b) { return _mm256_cmpeq_epi64(a, b); }
    static T max32u(T a, T b) { return _mm256_max_epu32(a, b); }
    static T min32u(T a, T b) { return _mm256_min_epu32(a, b); }
    static bool nonzero(T v) { return _mm256_testz_si256(v, v) == 0; }
    static std::uint64_t mask8(T v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
    static std::uint64_t mask32(T v) { return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(v))); }
    static std::uint64_t mask64(T v) { return static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(v))); }
};
#include "platform/memory_scan_simd.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif

namespace {

constexpr Kernels PORTABLE{Isa::portable,         "portable",          portable::find_u32,     portable::find_u64,
                           portable::doubled_u32, portable::equal_u64, portable::next_doubled, portable::period4_end};
#if defined(__x86_64__)
constexpr Kernels SSE42{Isa::sse42,         "sse4.2",         sse42::find_u32,     sse42::find_u64,
                        sse42::doubled_u32, sse42::equal_u64, sse42::next_doubled, sse42::period4_end};
constexpr Kernels AVX2{Isa::avx2,         "avx2",          avx2::find_u32,     avx2::find_u64,
                       avx2::doubled_u32, avx2::equal_u64, avx2::next_doubled, avx2::period4_end};
#endif

const Kernels& choose() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        return AVX2;
    }
    if (__builtin_cpu_supports("sse4.2")) {
        return SSE42;
    }
#endif
    return PORTABLE;
}

}  // namespace

bool _supported(Isa isa) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    switch (isa) {
        case Isa::avx2:
            return __builtin_cpu_supports("avx2");
        case Isa::sse42:
            return __builtin_cpu_supports("sse4.2");
        case Isa::portable:
            return true;
    }
#endif
    return isa == Isa::portable;
}

const Kernels& _kernels(Isa isa) {
#if defined(__x86_64__)
    if (isa == Isa::avx2) {
        return AVX2;
    }
    if (isa == Isa::sse42) {
        return SSE42;
    }
#endif
    return PORTABLE;
}

const Kernels& _active() {
    static const Kernels& active = choose();
    return active;
}

void find_u32(const std::uint8_t* data, std::size_t size, std::uint32_t value, std::vector<std::size_t>& out) {
    _active().find_u32(data, size, value, out);
}

void find_u64(const std::uint8_t* data, std::size_t size, std::uint64_t value, std::vector<std::size_t>& out) {
    _active().find_u64(data, size, value, out);
}

void doubled_u32(const std::uint8_t* data, std::size_t size, std::uint32_t lo, std::uint32_t hi,
                 std::vector<std::size_t>& out) {
    _active().doubled_u32(data, size, lo, hi, out);
}

void equal_u64(const std::uint8_t* data, std::size_t size, std::uint64_t value, std::vector<std::size_t>& out) {
    _active().equal_u64(data, size, value, out);
}

std::size_t next_doubled(const std::uint8_t* data, std::size_t size, std::size_t from) {
    return _active().next_doubled(data, size, from);
}

std::size_t period4_end(const std::uint8_t* data, std::size_t size, std::size_t from) {
    return _active().period4_end(data, size, from);
}

}  // namespace memory_scan
