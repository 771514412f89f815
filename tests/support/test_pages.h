#pragma once
// Pages of the test's own memory with the protections a test needs: fresh
// readable pages, some of them then made unreadable, and pages given back.
#include <cstddef>
#include <cstdint>

namespace test_pages {

std::size_t page_size();

// `bytes` of fresh readable and writable memory (whole pages), at `hint`
// when that address is free, else where the system puts it; nullptr on failure.
std::uint8_t* map(std::size_t bytes, std::uint64_t hint = 0);

// Takes every access from the pages of [p, p + bytes).
void protect_none(std::uint8_t* p, std::size_t bytes);

// Gives back memory that map() gave.
void unmap(std::uint8_t* p, std::size_t bytes);

}  // namespace test_pages
