#pragma once
// A read-only view of another process's address space: opening it for
// reading, walking its readable regions, reading bytes and little-endian
// integers, and reading a region in chunks for the scans. The memory types
// and protections are the Windows ones, so that the filters of the readers
// keep their meaning on every backend. Nothing here ever writes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace process_memory {

constexpr std::uint32_t PAGE_NOACCESS = 0x01;
constexpr std::uint32_t PAGE_READONLY = 0x02;
constexpr std::uint32_t PAGE_READWRITE = 0x04;
constexpr std::uint32_t PAGE_WRITECOPY = 0x08;
constexpr std::uint32_t PAGE_EXECUTE = 0x10;
constexpr std::uint32_t PAGE_EXECUTE_READ = 0x20;
constexpr std::uint32_t PAGE_EXECUTE_READWRITE = 0x40;
constexpr std::uint32_t PAGE_EXECUTE_WRITECOPY = 0x80;
constexpr std::uint32_t PAGE_GUARD = 0x100;
constexpr std::uint32_t READABLE =
    PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE;  // 0x6E
constexpr std::uint32_t MEM_COMMIT = 0x1000;
constexpr std::uint32_t MEM_RESERVE = 0x2000;
constexpr std::uint32_t MEM_PRIVATE = 0x20000;
constexpr std::uint32_t MEM_MAPPED = 0x40000;
constexpr std::uint32_t MEM_IMAGE = 0x1000000;
constexpr std::uint64_t USER_TOP = 0x7FFFFFFFFFFF;  // the highest address walked

// Bytes read per chunk by the scans: small enough to stay in the cache while
// it is scanned, large enough that the calls cost nothing beside the scan.
constexpr std::size_t CHUNK = std::size_t{256} << 10;
// Bytes of a region one worker of a parallel pass takes at a time.
constexpr std::size_t PIECE = std::size_t{32} << 20;
// Workers of a parallel pass: the passes are bound by memory bandwidth, which
// a few threads fill; more would only take processors from the game.
constexpr unsigned PASS_THREADS = 4;

// The workers the readers' passes use: PASS_THREADS, or fewer on a smaller
// processor; the benchmark sets it to compare.
unsigned pass_threads();
void _set_pass_threads(unsigned threads);

// Runs job(k, t) for every k in 0 .. jobs - 1 on up to `threads` threads
// (the caller's among them) and returns when all are done; t (below
// `threads`) names the thread, so that what a thread holds (a buffer) can be
// reused for all its jobs.
void run_jobs(std::size_t jobs, unsigned threads, const std::function<void(std::size_t job, unsigned thread)>& job);

struct Region {
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    std::uint32_t protect = 0;
    std::uint32_t type = 0;
};

// The band a 64-bit Windows 10 process's heap objects lie in.
constexpr std::uint64_t WINDOWS_HEAP_LO = 0x10000000000ull;
constexpr std::uint64_t WINDOWS_HEAP_HI = 0x7F0000000000ull;

// Where a pointer to one of a process's heap objects may point: ascending,
// disjoint [begin, end) spans. A pointer read from the game's memory is taken
// for one of its objects only inside them, so that garbage is turned away
// before anything is read behind it.
class HeapSpans {
public:
    HeapSpans() = default;
    static HeapSpans band(std::uint64_t lo, std::uint64_t hi) {
        HeapSpans s;
        if (lo < hi) {
            s._spans.push_back({lo, hi});
        }
        return s;
    }
    // The regions themselves (ascending), touching ones joined.
    static HeapSpans of_regions(const std::vector<Region>& regions) {
        HeapSpans s;
        for (const Region& r : regions) {
            if (r.size == 0) {
                continue;
            }
            if (!s._spans.empty() && s._spans.back().second == r.base) {
                s._spans.back().second = r.base + r.size;
            } else {
                s._spans.push_back({r.base, r.base + r.size});
            }
        }
        return s;
    }
    bool contains(std::uint64_t p) const {
        // The first span that ends after p is the only one that can hold it.
        auto it = std::upper_bound(
            _spans.begin(), _spans.end(), p,
            [](std::uint64_t v, const std::pair<std::uint64_t, std::uint64_t>& span) { return v < span.second; });
        return it != _spans.end() && it->first <= p;
    }
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& spans() const { return _spans; }

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> _spans;
};

// One line of a memory map with its Windows view; `state` is MEM_COMMIT for
// accessible memory and MEM_RESERVE for address space held without access.
struct MapEntry {
    Region region;
    std::uint32_t state = 0;
    std::string path;  // file or pseudo name ("[heap]"), empty for anonymous memory
};

// One /proc/<pid>/maps line, or nothing when it is not one.
std::optional<MapEntry> _parse_map_line(std::string_view line);

// Whether the walk yields the entry: committed, readable, no guard, below the
// top of user space, and private when `only_private`.
bool _listed(const MapEntry& entry, bool only_private);

// The lazy region walk: each region is asked of its source only when the
// caller asks for the next one, so a caller that stops early asks no further.
// A Linux map is taken once when the walk starts (one consistent view) and
// decoded a line at a time; on Windows each step is one query of the process.
class RegionWalk {
public:
    // The next entry of the system's view of the address space, or nothing at its end.
    using Source = std::function<std::optional<MapEntry>()>;

    RegionWalk(Source source, bool only_private);
    // The walk over a /proc/<pid>/maps text.
    RegionWalk(std::unique_ptr<std::istream> map, bool only_private);

    // The next listed region, or nothing at the end of the map.
    std::optional<Region> next();

    class iterator {
    public:
        using value_type = Region;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(RegionWalk* walk) : _walk(walk) { ++*this; }
        const Region& operator*() const { return _current; }
        const Region* operator->() const { return &_current; }
        iterator& operator++();
        void operator++(int) { ++*this; }
        bool operator==(const iterator& other) const { return _walk == other._walk; }

    private:
        RegionWalk* _walk = nullptr;
        Region _current;
    };
    iterator begin() { return iterator(this); }
    iterator end() { return iterator(); }

private:
    Source _source;
    bool _only_private;
};

// The walk over a recorded memory map.
RegionWalk _walk_text(std::string maps, bool only_private);

// The message of a refusal to open `pid` for reading with the system's error
// code `err`: the Windows form, then what stood in the way and how to allow it.
std::string _refusal(int pid, int err);

// The process cannot be opened for reading; what() is the whole message.
class OpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One piece of a region handed to a scan. `data` holds the bytes from `addr`;
// the positions [first, last) of `data` belong to this chunk and to no other
// chunk of the region, the bytes around them are context (up to the `behind`
// and `ahead` the scan asked for, never beyond the region).
struct Chunk {
    std::uint64_t addr = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    std::uint64_t region_end = 0;  // the address just past the region
};

class ProcMem {
public:
    // Opens the process for reading; throws OpenError with
    // "OpenProcess failed pid=<pid> err=<code>" and, on this system, what
    // stood in the way and how to allow it.
    explicit ProcMem(int pid);
    ~ProcMem();
    ProcMem(const ProcMem&) = delete;
    ProcMem& operator=(const ProcMem&) = delete;

    const int pid;
    std::optional<int> h;  // the open process handle; empty after close()

    void close();

    // Exactly `size` bytes at `addr`, or nothing when any of them cannot be read.
    std::optional<std::vector<std::uint8_t>> read(std::uint64_t addr, std::size_t size) const;
    // The same into `out`; false when not every byte was read.
    bool read_into(std::uint64_t addr, std::uint8_t* out, std::size_t size) const;
    // Many small reads in few calls: request k's bytes go to out[at[k]], and
    // ok[k] says whether all of them were read, as `read` would have said.
    struct ReadRequest {
        std::uint64_t addr = 0;
        std::size_t size = 0;
    };
    void read_many(const std::vector<ReadRequest>& requests, std::vector<std::uint8_t>& out,
                   std::vector<std::size_t>& at, std::vector<char>& ok) const;
    std::optional<std::uint8_t> read_u8(std::uint64_t addr) const;
    std::optional<std::uint16_t> read_u16(std::uint64_t addr) const;
    std::optional<std::uint32_t> read_u32(std::uint64_t addr) const;
    std::optional<std::uint64_t> read_u64(std::uint64_t addr) const;

    // The committed readable regions in ascending address order; an empty
    // walk once closed or when the map cannot be read.
    RegionWalk regions(bool only_private = false) const;

    // Where this process keeps its heap objects, given the private regions of
    // a walk (`heap`, ascending). A Windows process keeps them in the Windows
    // band; under Wine the same program's heaps lie below 4 GiB or near the
    // top of the address space, so there the regions themselves are the rule.
    HeapSpans heap_spans(const std::vector<Region>& heap) const;

    // Addresses where the low 32 bits of `value` occur, at any byte offset,
    // ascending, at most `limit`.
    std::vector<std::uint64_t> scan_u32(std::uint64_t value, bool only_private = true, std::size_t limit = 10000) const;

    // Reads `region` chunk by chunk into `buffer` (reused across calls) and
    // hands each chunk to `scan`. Returns false as soon as a chunk cannot be
    // read: the region counts as unreadable and what the scan saw of it
    // should be dropped. `behind` and `ahead` must be multiples of 8.
    bool scan_chunks(const Region& region, std::size_t behind, std::size_t ahead, std::vector<std::uint8_t>& buffer,
                     const std::function<void(const Chunk&)>& scan, std::size_t chunk = CHUNK) const;
    // The same for the part [from, to) of the region; the context still
    // reaches across the part's ends, up to the region's.
    bool scan_part(const Region& region, std::uint64_t from, std::uint64_t to, std::size_t behind, std::size_t ahead,
                   std::vector<std::uint8_t>& buffer, const std::function<void(const Chunk&)>& scan,
                   std::size_t chunk = CHUNK) const;

    // A pass over `regions` on up to `threads` threads. The regions are cut
    // into pieces of at most `piece` bytes, numbered in ascending address
    // order; each piece is read chunk by chunk on one thread, which calls
    // scan(piece number, chunk) in order; pieces run at the same time. The
    // answer has one entry per piece: the index of its region in `regions`
    // and whether it was read whole. A region whose pieces were not all read
    // counts as unreadable, as with scan_chunks. Buffers are allocated once
    // per thread and reused for every chunk.
    struct PieceResult {
        std::size_t region = 0;
        bool ok = false;
    };
    std::vector<PieceResult> scan_pass(const std::vector<Region>& regions, std::size_t behind, std::size_t ahead,
                                       unsigned threads,
                                       const std::function<void(std::size_t piece, const Chunk&)>& scan,
                                       std::size_t piece = PIECE, std::size_t chunk = CHUNK) const;
};

// How many pieces scan_pass cuts `regions` into.
std::size_t _piece_count(const std::vector<Region>& regions, std::size_t piece = PIECE);

}  // namespace process_memory
