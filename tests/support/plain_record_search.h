#pragma once
// What a record lookup must answer, found the plain way: a search through a
// full copy of the regions' bytes. The record index's tests hold it against
// this, and feed the same copies to the index in chunks as a pass would.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "game/record_index.h"
#include "platform/memory_scan.h"

namespace plain_record_search {

struct Copy {
    std::uint64_t base = 0;
    std::vector<std::uint8_t> bytes;
};

inline bool passes(const std::vector<std::uint8_t>& b, std::size_t i) {
    if (b.size() - i < 0x80) {
        return false;
    }
    const std::uint64_t nation = memory_scan::le64(b.data() + i + 0x5C);
    const std::uint16_t year = memory_scan::le16(b.data() + i + 0x7E);
    return nation > 0x10000 && nation < 0x7FFFFFFFFFFF && year >= 1900 && year <= 2100;
}

// The search for one uid: every occurrence of the doubled uid at any byte, in
// address order; the first that passes the record check, else the first.
inline std::optional<std::uint64_t> find(const std::vector<Copy>& copies, std::uint32_t uid) {
    std::optional<std::uint64_t> fallback;
    for (const Copy& c : copies) {
        for (std::size_t i = 0; i + 8 <= c.bytes.size(); ++i) {
            if (memory_scan::le32(c.bytes.data() + i) != uid || memory_scan::le32(c.bytes.data() + i + 4) != uid) {
                continue;
            }
            if (passes(c.bytes, i)) {
                return c.base + i;
            }
            fallback = fallback ? fallback : std::optional<std::uint64_t>(c.base + i);
        }
    }
    return fallback;
}

// The same answer for every value at once: value -> (first, first passing).
inline std::map<std::uint32_t, record_index::Entry> all(const std::vector<Copy>& copies) {
    std::map<std::uint32_t, record_index::Entry> out;
    for (const Copy& c : copies) {
        for (std::size_t i = 0; i + 8 <= c.bytes.size(); ++i) {
            const std::uint32_t v = memory_scan::le32(c.bytes.data() + i);
            if (v != memory_scan::le32(c.bytes.data() + i + 4)) {
                continue;
            }
            record_index::Entry& e = out.try_emplace(v, record_index::Entry{c.base + i, 0}).first->second;
            if (e.accepted == 0 && passes(c.bytes, i)) {
                e.accepted = c.base + i;
            }
        }
    }
    return out;
}

// The copies fed to a builder as a pass reads them: chunks of `chunk` bytes
// with the record's span of context ahead, never beyond a copy's end.
inline record_index::Builder build(const std::vector<Copy>& copies, std::size_t chunk) {
    record_index::Builder b;
    for (const Copy& c : copies) {
        const std::size_t n = c.bytes.size();
        for (std::size_t own = 0; own < n; own += chunk) {
            const std::size_t own_end = std::min(own + chunk, n);
            const std::size_t to = std::min(own_end + 0x80, n);
            b.add(mem_reader::Chunk{c.base + own, c.bytes.data() + own, to - own, 0, own_end - own, c.base + n});
        }
    }
    return b;
}

}  // namespace plain_record_search
