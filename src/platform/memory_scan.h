#pragma once
// The scanning kernels of the memory readers: searches over a buffer of a
// process's bytes. Kept apart from the readers so that they can be made
// faster without touching what the readers decide about a hit. Every kernel
// appends offsets in ascending order to `out` and never reads past `size`.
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

// Little-endian integers at any byte offset of a buffer the caller has
// checked is long enough.
std::uint16_t le16(const std::uint8_t* p);
std::uint32_t le32(const std::uint8_t* p);
std::uint64_t le64(const std::uint8_t* p);

}  // namespace memory_scan
