#pragma once
// The scanning kernels of the memory readers: searches over a buffer of a
// process's bytes. Kept apart from the readers so that they can be made
// faster without touching what the readers decide about a hit. Every kernel
// appends offsets in ascending order to `out` and never reads past `size`.
//
// Each kernel exists three times: a portable one, one for SSE4.2 (every
// processor the game runs on) and one for AVX2; the fastest one the processor
// supports is chosen once, at the first call. All three give the same answer
// on every input.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace memory_scan {

// Every byte offset at which the 4-byte little-endian form of `value` starts
// (no alignment; overlapping occurrences count).
void find_u32(const std::uint8_t* data, std::size_t size, std::uint32_t value, std::vector<std::size_t>& out);

// The same for the 8-byte little-endian form of `value`.
void find_u64(const std::uint8_t* data, std::size_t size, std::uint64_t value, std::vector<std::size_t>& out);

// Viewing the buffer as aligned little-endian u32 words w[0..size/4-1]: every
// word index i with w[i] == w[i + 1] and lo <= w[i] <= hi.
void doubled_u32(const std::uint8_t* data, std::size_t size, std::uint32_t lo, std::uint32_t hi,
                 std::vector<std::size_t>& out);

// Viewing the buffer as aligned little-endian u64 words: every word index k
// whose word equals `value`.
void equal_u64(const std::uint8_t* data, std::size_t size, std::uint64_t value, std::vector<std::size_t>& out);

// The first byte offset i >= from at which two equal u32 words start (the
// bytes i..i+3 equal the bytes i+4..i+7, i + 8 <= size), or `size`.
std::size_t next_doubled(const std::uint8_t* data, std::size_t size, std::size_t from);

// The first offset k >= from with data[k] != data[k + 4], or size - 4 when
// the bytes from `from` on repeat every 4 bytes to the end (size >= 4). Over
// [from, k + 4) the buffer repeats with a period of 4 bytes.
std::size_t period4_end(const std::uint8_t* data, std::size_t size, std::size_t from);

// Little-endian integers at any byte offset of a buffer the caller has
// checked is long enough.
std::uint16_t le16(const std::uint8_t* p);
std::uint32_t le32(const std::uint8_t* p);
std::uint64_t le64(const std::uint8_t* p);

// The kernel sets, for the tests and the benchmark that compare them.
enum class Isa { portable, sse42, avx2 };

struct Kernels {
    Isa isa;
    const char* name;
    void (*find_u32)(const std::uint8_t*, std::size_t, std::uint32_t, std::vector<std::size_t>&);
    void (*find_u64)(const std::uint8_t*, std::size_t, std::uint64_t, std::vector<std::size_t>&);
    void (*doubled_u32)(const std::uint8_t*, std::size_t, std::uint32_t, std::uint32_t, std::vector<std::size_t>&);
    void (*equal_u64)(const std::uint8_t*, std::size_t, std::uint64_t, std::vector<std::size_t>&);
    std::size_t (*next_doubled)(const std::uint8_t*, std::size_t, std::size_t);
    std::size_t (*period4_end)(const std::uint8_t*, std::size_t, std::size_t);
};

// Whether this processor (and build) can run the set.
bool _supported(Isa isa);
// The set of `isa`; only call it when _supported(isa).
const Kernels& _kernels(Isa isa);
// The set the free functions above use.
const Kernels& _active();

}  // namespace memory_scan
