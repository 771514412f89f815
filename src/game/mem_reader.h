#pragma once
// The game side's view of process memory: the platform's read-only reader
// under the names the game readers use, and the pointer band the game's
// heap objects live in.
#include <cstdint>

#include "platform/memory_scan.h"
#include "platform/process_memory.h"

namespace mem_reader {

using process_memory::Chunk;
using process_memory::ProcMem;
using process_memory::Region;

// A pointer that may be followed: strictly between these two.
constexpr std::uint64_t PTR_LO = 0x10000;
constexpr std::uint64_t PTR_HI = 0x7FFFFFFFFFFF;

inline bool in_band(std::uint64_t p) {
    return p > PTR_LO && p < PTR_HI;
}

}  // namespace mem_reader
