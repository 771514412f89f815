// Building the record index in one pass. Most doubled words in a heap sit in
// runs that repeat every 4 bytes (zeros, fills): every offset of such a run
// is a doubled word of one of at most 4 values, and the record check at an
// offset gives the same answer as 4 bytes earlier as long as the bytes it
// looks at lie inside the run. So a run costs its first 4 offsets and the
// last RECORD_SPAN ones, however long it is.
#include "game/record_index.h"

#include <algorithm>

#include "game/person_db_array_fm26.h"

namespace record_index {

using memory_scan::le16;
using memory_scan::le32;
using memory_scan::le64;
using person_db::RECORD_SPAN;

bool _accepted(const std::uint8_t* a, std::uint64_t left) {
    if (left < RECORD_SPAN) {
        return false;  // too close to the region's end to be a whole record
    }
    const std::uint16_t year = le16(a + person_db::OFF_BIRTH_YEAR);
    return year >= 1900 && year <= 2100 && mem_reader::in_band(le64(a + person_db::OFF_NATION));
}

namespace {

// Whether the offset passes the record check (with the chunk's context, which
// reaches RECORD_SPAN bytes ahead or to the region's end). The high byte of a
// year 1900..2100 is 7 or 8: one byte turns almost every offset away.
inline bool passes(const mem_reader::Chunk& c, std::size_t at) {
    return at + RECORD_SPAN <= c.size && static_cast<unsigned>(c.data[at + person_db::OFF_BIRTH_YEAR + 1] - 7) <= 1 &&
           _accepted(c.data + at, c.region_end - (c.addr + at));
}

}  // namespace

Entry& Builder::_entry(std::uint32_t value, std::uint64_t addr) {
    if (_last == nullptr || _last_value != value) {
        // Entries of an unordered_map stay where they are as it grows.
        _last = &_map.try_emplace(value, Entry{addr, 0}).first->second;
        _last_value = value;
    }
    return *_last;
}

void Builder::add(const mem_reader::Chunk& c) {
    const std::uint8_t* d = c.data;
    std::size_t q = c.first;
    Entry* rotation[4] = {};
    while (q < c.last) {
        q = memory_scan::next_doubled(d, c.size, q);
        if (q >= c.last) {
            break;
        }
        // The bytes repeat every 4 over [q, e + 4): offsets q .. e - 4 are doubled.
        const std::size_t e = memory_scan::period4_end(d, c.size, q);
        const std::size_t run_last = std::min(e - 4, c.last - 1);
        const std::size_t head_last = std::min(q + 3, run_last);
        bool open = false;  // a value of the run still without an accepted place
        for (std::size_t at = q; at <= head_last; ++at) {
            Entry& entry = _entry(le32(d + at), c.addr + at);
            rotation[at - q] = &entry;
            if (entry.accepted == 0 && passes(c, at)) {
                entry.accepted = c.addr + at;
            }
            open = open || entry.accepted == 0;
        }
        // Offsets up to e + 4 - RECORD_SPAN check only bytes inside the run:
        // the same answer as 4 bytes earlier.
        const std::size_t redundant_to = e + 4 >= RECORD_SPAN ? e + 4 - RECORD_SPAN : 0;
        for (std::size_t at = std::max(head_last + 1, redundant_to + 1); open && at <= run_last; ++at) {
            if (passes(c, at)) {
                Entry& entry = *rotation[(at - q) & 3];
                entry.accepted = entry.accepted != 0 ? entry.accepted : c.addr + at;
            }
        }
        q = run_last + 1;
    }
}

void Builder::append(const Builder& later) {
    for (const auto& [uid, e] : later._map) {
        const auto [it, fresh] = _map.try_emplace(uid, e);
        if (!fresh && it->second.accepted == 0) {
            it->second.accepted = e.accepted;
        }
    }
}

RecordIndex::RecordIndex(const Builder& built) {
    _items.reserve(built.entries().size());
    for (const auto& [uid, e] : built.entries()) {
        _items.push_back({uid, e});
    }
    std::sort(_items.begin(), _items.end(), [](const Item& a, const Item& b) { return a.uid < b.uid; });
}

std::optional<Entry> RecordIndex::entry(std::uint32_t uid) const {
    const auto it =
        std::lower_bound(_items.begin(), _items.end(), uid, [](const Item& a, std::uint32_t v) { return a.uid < v; });
    if (it == _items.end() || it->uid != uid) {
        return std::nullopt;
    }
    return it->at;
}

std::optional<std::uint64_t> RecordIndex::find(std::uint32_t uid) const {
    const auto e = entry(uid);
    if (!e) {
        return std::nullopt;
    }
    return e->accepted != 0 ? e->accepted : e->first;
}

std::vector<std::uint32_t> RecordIndex::values() const {
    std::vector<std::uint32_t> out;
    out.reserve(_items.size());
    for (const Item& i : _items) {
        out.push_back(i.uid);
    }
    return out;
}

}  // namespace record_index
