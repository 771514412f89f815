#pragma once
// Hostile memory: regions of random bytes, random pointers, pointer cycles,
// fake records whose fields lie, and fake squad lists, some of them unmapped
// and mapped again all the time while readers walk them.
#include <atomic>
#include <cstdint>

namespace hostile {

// Maps the hostile regions and starts the thread that keeps remapping them;
// the thread ends when `stop` becomes true.
void start(std::uint64_t seed, const std::atomic<bool>& stop);

}  // namespace hostile
