#pragma once
// Lays a career out in this process's memory the way Football Manager 26
// keeps it: person records anchored by their doubled uid, name objects,
// nations with their language lists, cities and regions, squad lists owned by
// team objects, clubs and their colour objects. Every structure lives in
// areas of this program's own memory (sim_system says where they go).
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace layout {

// One mapped area; its address is kept as a number so that the bookkeeping
// of this program never holds a pointer that a reader could take for one of
// the game's.
struct Area {
    std::uint64_t base = 0;
    std::size_t size = 0;
    std::size_t used = 0;
    std::uint64_t alloc(std::size_t n, std::size_t align = 16);
    void put8(std::uint64_t at, std::uint8_t v);
    void put16(std::uint64_t at, std::uint16_t v);
    void put32(std::uint64_t at, std::uint32_t v);
    void put64(std::uint64_t at, std::uint64_t v);
    void put_bytes(std::uint64_t at, const std::string& bytes);
};

// Maps `size` bytes (rounded up to pages) at the next free place of the
// arena, above the areas before it and apart from the next one, so that the
// system never merges two areas into one region. Throws std::runtime_error.
Area map_area(std::size_t size);

// What a career was laid out as, for the tests: addresses by uid and squad.
struct Placed {
    std::map<std::uint32_t, std::vector<std::uint64_t>> anchors;  // every record of a uid, decoys included
    std::vector<nlohmann::json> squads;                           // {"club", "begin", "slots", "team"}
    std::vector<nlohmann::json> decoys;                           // {"kind", "uid", "anchor"}
    nlohmann::json areas = nlohmann::json::array();
};

// xorshift64*: fast enough to fill gigabytes.
struct Rng {
    std::uint64_t s;
    std::uint64_t operator()() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 2685821657736338717ull;
    }
};

// Lays out a career fixture (see README.md); throws std::runtime_error with a
// message naming what is wrong with it.
Placed lay_out(const nlohmann::json& career);

// A synthetic career of `persons` people with realistic names, in squads of
// 25 (`squads` of them) at clubs with kit colours.
nlohmann::json synthetic_career(std::size_t persons, std::size_t squads, std::uint64_t seed);

// Private memory of about `gib` gigabytes in regions of 64 MiB, filled with
// what a heap holds: zeros, small integers, pointers, floats, random bytes.
void pad(double gib, std::uint64_t seed);

}  // namespace layout
