// What every backend's process memory shares: the region filter, the lazy
// walk over the backend's source of regions, the typed reads on top of the
// backend's read_into, and the chunked and parallel scans.
#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/memory_scan.h"
#include "platform/process_memory.h"

namespace process_memory {

bool _listed(const MapEntry& e, bool only_private) {
    if (e.path == "[vvar]" || e.path == "[vsyscall]" || e.path == "[vvar_vclock]") {
        return false;  // kernel pages that no read can copy
    }
    return e.state == MEM_COMMIT && (e.region.protect & READABLE) != 0 && (e.region.protect & PAGE_GUARD) == 0 &&
           e.region.size > 0 && e.region.base < USER_TOP && (!only_private || e.region.type == MEM_PRIVATE);
}

RegionWalk::RegionWalk(Source source, bool only_private) : _source(std::move(source)), _only_private(only_private) {}

std::optional<Region> RegionWalk::next() {
    while (_source) {
        const std::optional<MapEntry> e = _source();
        if (!e) {
            _source = nullptr;
            break;
        }
        if (_listed(*e, _only_private)) {
            return e->region;
        }
    }
    return std::nullopt;
}

RegionWalk::iterator& RegionWalk::iterator::operator++() {
    if (_walk != nullptr) {
        if (auto r = _walk->next()) {
            _current = *r;
        } else {
            _walk = nullptr;
        }
    }
    return *this;
}

std::optional<std::vector<std::uint8_t>> ProcMem::read(std::uint64_t addr, std::size_t size) const {
    if (size > USER_TOP) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(size);
    if (size > 0 && !read_into(addr, out.data(), size)) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::uint8_t> ProcMem::read_u8(std::uint64_t addr) const {
    std::uint8_t b[1];
    return read_into(addr, b, 1) ? std::optional<std::uint8_t>(b[0]) : std::nullopt;
}

std::optional<std::uint16_t> ProcMem::read_u16(std::uint64_t addr) const {
    std::uint8_t b[2];
    return read_into(addr, b, 2) ? std::optional<std::uint16_t>(memory_scan::le16(b)) : std::nullopt;
}

std::optional<std::uint32_t> ProcMem::read_u32(std::uint64_t addr) const {
    std::uint8_t b[4];
    return read_into(addr, b, 4) ? std::optional<std::uint32_t>(memory_scan::le32(b)) : std::nullopt;
}

std::optional<std::uint64_t> ProcMem::read_u64(std::uint64_t addr) const {
    std::uint8_t b[8];
    return read_into(addr, b, 8) ? std::optional<std::uint64_t>(memory_scan::le64(b)) : std::nullopt;
}

bool ProcMem::scan_chunks(const Region& region, std::size_t behind, std::size_t ahead,
                          std::vector<std::uint8_t>& buffer, const std::function<void(const Chunk&)>& scan,
                          std::size_t chunk) const {
    return scan_part(region, region.base, region.base + region.size, behind, ahead, buffer, scan, chunk);
}

bool ProcMem::scan_part(const Region& region, std::uint64_t from_addr, std::uint64_t to_addr, std::size_t behind,
                        std::size_t ahead, std::vector<std::uint8_t>& buffer,
                        const std::function<void(const Chunk&)>& scan, std::size_t chunk) const {
    const std::uint64_t end = region.base + region.size;
    chunk = std::max<std::size_t>(chunk & ~std::size_t{7}, 8);
    for (std::uint64_t own = from_addr; own < to_addr; own += chunk) {
        const std::uint64_t own_end = std::min<std::uint64_t>(own + chunk, to_addr);
        const std::uint64_t from = own - std::min<std::uint64_t>(behind, own - region.base);
        const std::uint64_t to = std::min<std::uint64_t>(own_end + ahead, end);
        const std::size_t size = static_cast<std::size_t>(to - from);
        if (buffer.size() < size) {
            buffer.resize(size);
        }
        if (!read_into(from, buffer.data(), size)) {
            return false;
        }
        scan(Chunk{from, buffer.data(), size, static_cast<std::size_t>(own - from),
                   static_cast<std::size_t>(own_end - from), end});
    }
    return true;
}

namespace {

// The pieces of a pass: (region index, from, to), ascending.
struct Part {
    std::size_t region;
    std::uint64_t from;
    std::uint64_t to;
};

std::vector<Part> cut(const std::vector<Region>& regions, std::size_t piece) {
    // Pieces start at multiples of 8 from the region's base, so that the
    // aligned word views of the scans stay those of the whole region.
    piece = std::max<std::size_t>(piece & ~std::size_t{7}, 8);
    std::vector<Part> parts;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const std::uint64_t end = regions[i].base + regions[i].size;
        for (std::uint64_t at = regions[i].base; at < end; at += piece) {
            parts.push_back({i, at, std::min<std::uint64_t>(at + piece, end)});
        }
    }
    return parts;
}

}  // namespace

namespace {
std::atomic<unsigned> g_pass_threads{0};  // 0: the default
}  // namespace

unsigned pass_threads() {
    const unsigned set = g_pass_threads.load();
    if (set != 0) {
        return set;
    }
    return std::max(1u, std::min(PASS_THREADS, std::thread::hardware_concurrency()));
}

void _set_pass_threads(unsigned threads) {
    g_pass_threads = threads;
}

void run_jobs(std::size_t jobs, unsigned threads, const std::function<void(std::size_t, unsigned)>& job) {
    std::atomic<std::size_t> next{0};
    auto work = [&](unsigned t) {
        for (std::size_t k = next++; k < jobs; k = next++) {
            job(k, t);
        }
    };
    threads = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, jobs)));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(work, t);
    }
    work(0);
    for (std::thread& t : pool) {
        t.join();
    }
}

std::size_t _piece_count(const std::vector<Region>& regions, std::size_t piece) {
    return cut(regions, piece).size();
}

std::vector<ProcMem::PieceResult> ProcMem::scan_pass(const std::vector<Region>& regions, std::size_t behind,
                                                     std::size_t ahead, unsigned threads,
                                                     const std::function<void(std::size_t, const Chunk&)>& scan,
                                                     std::size_t piece, std::size_t chunk) const {
    const std::vector<Part> parts = cut(regions, piece);
    std::vector<PieceResult> results(parts.size());
    std::vector<std::vector<std::uint8_t>> buffers(std::max(1u, threads));
    run_jobs(parts.size(), threads, [&](std::size_t k, unsigned t) {
        const Part& p = parts[k];
        results[k].region = p.region;
        results[k].ok = scan_part(
            regions[p.region], p.from, p.to, behind, ahead, buffers[t], [&](const Chunk& c) { scan(k, c); }, chunk);
    });
    // A region is read whole or not at all.
    std::vector<char> region_ok(regions.size(), 1);
    for (const PieceResult& r : results) {
        region_ok[r.region] = region_ok[r.region] && r.ok;
    }
    for (PieceResult& r : results) {
        r.ok = region_ok[r.region] != 0;
    }
    return results;
}

std::vector<std::uint64_t> ProcMem::scan_u32(std::uint64_t value, bool only_private, std::size_t limit) const {
    std::vector<std::uint64_t> found;
    std::vector<std::uint8_t> buffer;
    std::vector<std::size_t> hits;
    for (const Region& r : regions(only_private)) {
        if (found.size() >= limit) {
            break;
        }
        std::vector<std::uint64_t> in_region;
        const bool ok = scan_chunks(r, 0, 8, buffer, [&](const Chunk& c) {
            hits.clear();
            memory_scan::find_u32(c.data + c.first, std::min(c.last - c.first + 3, c.size - c.first),
                                  static_cast<std::uint32_t>(value), hits);
            for (const std::size_t off : hits) {
                in_region.push_back(c.addr + c.first + off);
            }
        });
        if (!ok) {
            continue;
        }
        for (const std::uint64_t a : in_region) {
            if (found.size() >= limit) {
                break;
            }
            found.push_back(a);
        }
    }
    return found;
}

}  // namespace process_memory
