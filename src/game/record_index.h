#pragma once
// The index behind the region snapshot: for every value that occurs as a
// doubled u32 word (at any byte offset) in the game's private memory, the
// first place it occurs and the first place that passes the person-record
// check. That is all a record lookup needs from the memory, so the lookup
// answers exactly as a search through a full copy would, at a small fraction
// of the copy's size.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "game/mem_reader.h"

namespace record_index {

// Whether the doubled uid at `a`, with `left` bytes of its region from `a`
// on, passes the person-record check: a whole record's bytes, a nation
// pointer in the band and a birth year 1900..2100.
bool _accepted(const std::uint8_t* a, std::uint64_t left);

// Addresses of one value's occurrences; 0 for none (no region starts at 0).
struct Entry {
    std::uint64_t first = 0;
    std::uint64_t accepted = 0;
};

// The index while it is built: chunks are added in ascending address order.
class Builder {
public:
    Builder() = default;
    // Moves keep the map's entries where they are; a copy would not.
    Builder(Builder&&) = default;
    Builder& operator=(Builder&&) = default;
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    // The doubled words starting in the chunk's own positions. The chunk
    // must carry person_db::RECORD_SPAN bytes of context ahead (or reach its
    // region's end).
    void add(const mem_reader::Chunk& c);
    // Adds what `later` found; every address in it lies above this one's.
    void append(const Builder& later);
    const std::unordered_map<std::uint32_t, Entry>& entries() const { return _map; }

private:
    // The entry of `value`, made with `first` = `addr` when it is new.
    Entry& _entry(std::uint32_t value, std::uint64_t addr);
    std::unordered_map<std::uint32_t, Entry> _map;
    // The last entry asked for: runs and neighbours keep asking for one value.
    std::uint32_t _last_value = 0;
    Entry* _last = nullptr;
};

// The built index: sorted, compact, read-only.
class RecordIndex {
public:
    RecordIndex() = default;
    explicit RecordIndex(const Builder& built);
    // The first accepted occurrence of the doubled uid, else its first
    // occurrence, else nothing.
    std::optional<std::uint64_t> find(std::uint32_t uid) const;
    // The occurrences of one value, or nothing when it does not occur.
    std::optional<Entry> entry(std::uint32_t uid) const;
    std::size_t size() const { return _items.size(); }
    // Bytes the index holds.
    std::size_t bytes() const { return _items.capacity() * sizeof(Item); }
    // Every value, ascending.
    std::vector<std::uint32_t> values() const;

private:
    struct Item {
        std::uint32_t uid;
        Entry at;
    };
    std::vector<Item> _items;
};

}  // namespace record_index
