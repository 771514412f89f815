// Reading a process's memory, tried on this test's own process: reads at the
// edge of an unreadable page, the region walk and the chunked reads the scans
// are built on. (Whole-memory scans run against fm-sim: under the sanitizers
// this process reserves terabytes of shadow memory.)
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/memory_scan.h"
#include "platform/process_memory.h"
#include "test_pages.h"

using namespace process_memory;

namespace {

int self() {
    return static_cast<int>(QCoreApplication::applicationPid());
}

std::uint64_t addr(const void* p) {
    return reinterpret_cast<std::uint64_t>(p);
}

// A readable page between two that are not. Anonymous memory that directly
// follows an image's mappings counts as part of that image, as Wine lays
// images out, and where the system puts the pages is up to it (the address
// asked for is taken by the sanitizer's allocator in the checked build): the
// no-access page in front keeps the readable one from ever continuing
// whatever lies before it.
struct EdgePages {
    // The three members are initialised in the order they are declared, each from the one before,
    // and all before the constructor's body runs. Reordering them would use values not yet set.
    std::size_t page = test_pages::page_size();
    std::uint8_t* base = test_pages::map(3 * page, 0x600000000000ull);
    std::uint8_t* p = base + page;
    EdgePages() {
        test_pages::protect_none(base, page);
        // Only the middle page is filled. The first page already has no access by now, so writing
        // from `base` instead of `p` would crash.
        std::memset(p, 0xAB, page);
        test_pages::protect_none(p + page, page);
    }
    ~EdgePages() { test_pages::unmap(base, 3 * page); }
};

// The plain answer the scans are measured against: tries each byte offset, so overlapping matches
// count, and stops where four whole bytes no longer fit. A vector shorter than four bytes gives
// nothing.
std::vector<std::size_t> naive_u32(const std::vector<std::uint8_t>& b, std::uint32_t v) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i + 4 <= b.size(); ++i) {
        if (memory_scan::le32(b.data() + i) == v) {
            out.push_back(i);
        }
    }
    return out;
}

// Whether reads copy pages the process itself may not read: Wine's
// ReadProcessMemory does (it reads through the process's memory file, and
// keeps released memory mapped); Windows and Linux refuse them.
bool copies_unreadable_pages(const ProcMem& pm) {
    const EdgePages probe;
    // Reads the first byte of the no-access page behind the readable one. A value coming back
    // means that reads here do not fail on such pages, so tests which expect a failure skip or
    // loosen their checks.
    return pm.read_u8(addr(probe.p + probe.page)).has_value();
}

constexpr const char* COPIES_UNREADABLE = "this system copies pages its process cannot read (Wine)";

}  // namespace

class TstProcessMemory : public QObject {
    Q_OBJECT
private slots:
    void refuses_a_process_that_does_not_exist() {
        try {
            ProcMem pm(0x3FFFFFFF);
            QFAIL("opened a process that does not exist");
        } catch (const OpenError& e) {
            // 0x3FFFFFFF is 1073741823 in decimal. Only the start of the message is compared
            // because the code and the words after it depend on the system.
            QVERIFY(QString(e.what()).startsWith("OpenProcess failed pid=1073741823 err="));
        }
    }

    void a_refusal_says_how_to_allow_reading() {
        // Decided at run time, so both branches must compile on each system.
        if (QSysInfo::kernelType() == QLatin1String("winnt")) {
            // Windows: the system's words for the code, then what to do.
            const QString refused = QString::fromStdString(_refusal(self(), 5));
            QVERIFY2(refused.startsWith(QString("OpenProcess failed pid=%1 err=5 (").arg(self())), qPrintable(refused));
            QVERIFY(refused.endsWith("run this program as the same user, elevated when the game is."));
            QVERIFY(QString::fromStdString(_refusal(0x3FFFFFFF, 87)).endsWith("No process with this id is running."));
            return;
        }
        const QString refused = QString::fromStdString(_refusal(self(), EPERM));
        QVERIFY(refused.startsWith(QString("OpenProcess failed pid=%1 err=%2. ").arg(self()).arg(EPERM)));
        // The slash at the end shows that an absolute path follows in the command.
        QVERIFY(refused.contains("sudo setcap cap_sys_ptrace=eip /"));
        QVERIFY(refused.contains("kernel.yama.ptrace_scope=0"));
        QVERIFY(QString::fromStdString(_refusal(0x3FFFFFFF, ESRCH)).endsWith("No process with this id is running."));
    }

    void close_twice_is_harmless() {
        ProcMem pm(self());
        QVERIFY(pm.h);
        pm.close();
        pm.close();
        QVERIFY(!pm.h);
        const std::uint32_t v = 7;
        // After closing, a read of valid memory gives no value and the region walk is empty;
        // neither throws.
        QVERIFY(!pm.read_u32(addr(&v)));
        QVERIFY(pm.regions().begin() == pm.regions().end());
    }

    void reads_and_their_edges() {
        ProcMem pm(self());
        if (copies_unreadable_pages(pm)) {
            QSKIP(COPIES_UNREADABLE);
        }
        EdgePages pages;
        const std::uint64_t edge = addr(pages.p + pages.page);
        // The last four bytes of the readable page, each 0xAB from the fill: the read ends exactly
        // at the edge and must succeed.
        QCOMPARE(pm.read_u32(edge - 4), std::optional<std::uint32_t>(0xABABABABu));
        QVERIFY(!pm.read_u64(edge - 4));  // half of it lies in the unreadable page
        // Half of these 32 bytes could be read, but a read gives either all of its bytes or
        // nothing. The same start with 16 bytes succeeds below.
        QVERIFY(!pm.read(edge - 16, 32));
        QVERIFY(!pm.read_u8(edge));
        QVERIFY(!pm.read_u32(0));
        QVERIFY(!pm.read_u32(0x7FFFFFFFFFFE));
        const auto bytes = pm.read(edge - 16, 16);
        QVERIFY(bytes && bytes->size() == 16);
        const std::uint64_t le = 0x1122334455667788ull;
        QCOMPARE(pm.read_u64(addr(&le)), std::optional<std::uint64_t>(le));
        // The lowest two bytes of the value come first in memory, 88 and then 77, which read as
        // 0x7788.
        QCOMPARE(pm.read_u16(addr(&le)), std::optional<std::uint16_t>(0x7788));
    }

    void region_walk_of_own_process() {
        ProcMem pm(self());
        EdgePages pages;
        bool found = false;
        std::uint64_t last = 0;
        for (const Region& r : pm.regions(true)) {
            QCOMPARE(r.type, MEM_PRIVATE);
            QVERIFY(r.base >= last);
            last = r.base;
            // Looks for the region that holds the page, not one that starts at it; the check below
            // then makes sure it ends no later than the no-access page begins.
            if (r.base <= addr(pages.p) && addr(pages.p) < r.base + r.size) {
                found = true;
                QVERIFY(addr(pages.p + pages.page) >= r.base + r.size);  // the no-access page is not part of it
            }
        }
        QVERIFY(found);
        bool image = false;
        for (const Region& r : pm.regions(false)) {
            // One image region is enough, and this program's own executable should provide it. The
            // walk above asked for private memory only and could not show one.
            image = image || r.type == MEM_IMAGE;
        }
        QVERIFY(image);
    }

    void a_region_that_vanished_is_not_read() {
        ProcMem pm(self());
        if (copies_unreadable_pages(pm)) {
            QSKIP(COPIES_UNREADABLE);
        }
        const std::size_t page = test_pages::page_size();
        std::uint8_t* p = test_pages::map(4 * page);
        const Region r{addr(p), 4 * page, PAGE_READWRITE, MEM_PRIVATE};
        test_pages::unmap(p, 4 * page);  // gone between the walk and the read
        std::vector<std::uint8_t> buffer;
        bool scanned = false;
        // The region still describes four readable pages that no longer exist. The scan must
        // answer false without ever calling back, since the buffer holds nothing from the region.
        QVERIFY(!pm.scan_chunks(r, 0, 0, buffer, [&](const Chunk&) { scanned = true; }));
        QVERIFY(!scanned);
        QVERIFY(!pm.read(r.base, 16));
    }

    void chunks_find_every_match_exactly_once_data() {
        QTest::addColumn<int>("chunk");
        // The chunks go from 8 bytes, where a 4-byte match often lies across two of them, up to 1
        // MiB, where the whole page fits into one.
        QTest::newRow("8") << 8;
        QTest::newRow("24") << 24;
        QTest::newRow("4096") << 4096;
        QTest::newRow("larger than the region") << (1 << 20);
    }
    void chunks_find_every_match_exactly_once() {
        QFETCH(int, chunk);
        ProcMem pm(self());
        EdgePages pages;
        std::mt19937 rng(5);
        // The reference searches this copy while the scan reads the mapped page, so both see the
        // same bytes by different ways.
        std::vector<std::uint8_t> bytes(pages.page);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(rng() % 3);  // many overlapping hits of 0x01010101-like words
        }
        std::memcpy(pages.p, bytes.data(), bytes.size());
        // In memory this is 00 02 01 00, made only of the values 0 to 2 that the fill produces.
        // Each offset matches with a chance of 1 in 81, about 50 times in a 4096-byte page.
        const std::uint32_t needle = 0x00010200;
        const Region region{addr(pages.p), pages.page, PAGE_READWRITE, MEM_PRIVATE};
        std::vector<std::uint8_t> buffer;
        std::vector<std::size_t> found;
        std::vector<std::size_t> hits;
        const bool ok = pm.scan_chunks(
            region, 8, 8, buffer,
            [&](const Chunk& c) {
                // Inside the lambda a failed check returns from the lambda only; the failure is
                // recorded, but the scan goes on.
                QVERIFY(c.addr >= region.base && c.addr + c.size <= c.region_end);
                hits.clear();
                // A match belongs to the chunk whose range from `first` to `last` holds its first
                // byte. One starting at last - 1 needs three more bytes, hence the + 3: with first
                // 8 and last 16, 11 bytes are searched and starts 8 to 15 can match. Fewer would
                // lose matches across a border, more would count them twice. The minimum stops the
                // search at the end of the chunk's data.
                memory_scan::find_u32(c.data + c.first, std::min(c.last - c.first + 3, c.size - c.first), needle, hits);
                for (const std::size_t h : hits) {
                    // Hits count from c.first, so both offsets are added to the chunk's address
                    // before the region's base is taken off, which gives the offsets naive_u32
                    // uses.
                    found.push_back(c.addr + c.first + h - region.base);
                }
            },
            static_cast<std::size_t>(chunk));
        QVERIFY(ok);
        QCOMPARE(found, naive_u32(bytes, needle));
        // A region reaching into the unreadable page fails as a whole.
        const Region over{addr(pages.p), 2 * pages.page, PAGE_READWRITE, MEM_PRIVATE};
        // Where unreadable pages are copied the scan may succeed, so its failure is demanded only
        // elsewhere.
        QVERIFY(copies_unreadable_pages(pm) ||
                !pm.scan_chunks(
                    over, 0, 8, buffer, [](const Chunk&) {}, static_cast<std::size_t>(chunk)));
    }

    void a_pass_on_threads_answers_as_one_walk_data() {
        QTest::addColumn<unsigned>("threads");
        QTest::addColumn<int>("piece");
        QTest::newRow("one thread") << 1u << 8192;
        QTest::newRow("four threads, pieces of 2 pages") << 4u << 8192;
        QTest::newRow("four threads, odd pieces") << 4u << 1000;
        // Each region is smaller than this piece size, so there are fewer pieces than the 16
        // threads and some of them get no work.
        QTest::newRow("more threads than pieces") << 16u << (1 << 20);
    }
    void a_pass_on_threads_answers_as_one_walk() {
        QFETCH(unsigned, threads);
        QFETCH(int, piece);
        ProcMem pm(self());
        EdgePages edge;
        const std::size_t n = 64 * 1024;
        std::vector<std::uint8_t> big(n);
        std::mt19937 rng(9);
        for (auto& b : big) {
            b = static_cast<std::uint8_t>(rng() % 3);
        }
        // A page of ones holds no match for the needle, so the expected list needs nothing for
        // this region even on systems where it can be read.
        std::memset(edge.p, 1, edge.page);
        // A region that reaches into the unreadable page must count as unread
        // in every piece, whichever thread read it.
        const std::vector<Region> regions = {
            {addr(big.data()), n, PAGE_READWRITE, MEM_PRIVATE},
            {addr(edge.p), 2 * edge.page, PAGE_READWRITE, MEM_PRIVATE},
            {addr(big.data()) + 12, n / 2, PAGE_READWRITE, MEM_PRIVATE},
        };
        const bool copies = copies_unreadable_pages(pm);
        const std::uint32_t needle = 0x00010200;
        // One list per piece, all made before the pass starts. Threads write only to the list of
        // the piece they are given, so no lock is needed, but this outer vector must not change
        // size while they run.
        std::vector<std::vector<std::uint64_t>> found(_piece_count(regions, static_cast<std::size_t>(piece)));
        const auto results = pm.scan_pass(
            regions, 0, 8, threads,
            [&](std::size_t k, const Chunk& c) {
                // Local to the call because several threads can be in this lambda at once; a
                // shared vector would be a data race.
                std::vector<std::size_t> hits;
                memory_scan::find_u32(c.data + c.first, std::min(c.last - c.first + 3, c.size - c.first), needle, hits);
                for (const std::size_t h : hits) {
                    found[k].push_back(c.addr + c.first + h);
                }
            },
            static_cast<std::size_t>(piece), 992);
        QCOMPARE(results.size(), found.size());
        std::vector<std::uint64_t> got;
        for (std::size_t k = 0; k < results.size(); ++k) {
            QVERIFY(k == 0 || results[k].region >= results[k - 1].region);
            // Region 1 is the one with the unreadable half. Each of its pieces must fail, even one
            // lying wholly in the readable page, unless this system copies such pages.
            QCOMPARE(results[k].ok, results[k].region != 1 || copies);
            if (results[k].ok) {
                // Lists are joined in piece order, not in the order the threads finished, which is
                // what makes the result equal to one walk. The lists of failed pieces are left
                // out.
                got.insert(got.end(), found[k].begin(), found[k].end());
            }
        }
        std::vector<std::uint64_t> expected;
        for (const std::size_t i : naive_u32(big, needle)) {
            expected.push_back(addr(big.data()) + i);
        }
        // Cut out as its own vector so that the reference stops at the third region's end; a match
        // running past that end must not be expected.
        const std::vector<std::uint8_t> half(big.begin() + 12, big.begin() + 12 + n / 2);
        for (const std::size_t i : naive_u32(half, needle)) {
            expected.push_back(addr(big.data()) + 12 + i);
        }
        QCOMPARE(got, expected);
    }

    void many_reads_answer_as_single_reads() {
        ProcMem pm(self());
        EdgePages pages;
        for (std::size_t i = 0; i < pages.page; ++i) {
            // Neighbouring bytes differ and the pattern repeats only after 256, so data returned
            // from a slightly wrong place would not compare equal.
            pages.p[i] = static_cast<std::uint8_t>(i * 7);
        }
        const std::uint64_t edge = addr(pages.p + pages.page);
        // Readable, across the edge, beyond it, empty, at 0, and again
        // readable after each failure, in batches longer than one call takes.
        std::vector<ProcMem::ReadRequest> requests;
        for (int round = 0; round < 700; ++round) {
            // Starts between 8 and 57 bytes before the edge, so in the first round the read ends
            // exactly at the last readable byte. The five kinds of request in 700 rounds make 3500
            // in all.
            requests.push_back({edge - 8 - static_cast<std::uint64_t>(round % 50), 8});
            requests.push_back({edge - 4, 8});
            requests.push_back({edge + static_cast<std::uint64_t>(round % 3), 1});
            requests.push_back({addr(pages.p), 0});
            requests.push_back({0, 4});
        }
        std::vector<std::uint8_t> out;
        std::vector<std::size_t> at;
        std::vector<char> ok;
        pm.read_many(requests, out, at, ok);
        QCOMPARE(ok.size(), requests.size());
        for (std::size_t k = 0; k < requests.size(); ++k) {
            // The single read is the measure for success as well as for the bytes, so this test
            // needs no skip on systems that copy unreadable pages.
            const auto single = pm.read(requests[k].addr, requests[k].size);
            QCOMPARE(bool(ok[k]), single.has_value());
            if (single) {
                // The bytes of all requests share one buffer, and at[k] is where those of request
                // k begin. Only successful requests are compared, as the others have no bytes to
                // look at.
                QVERIFY(std::equal(single->begin(), single->end(), out.begin() + static_cast<std::ptrdiff_t>(at[k])));
            }
        }
    }

    void kernels_data() {
        QTest::addColumn<int>("seed");
        for (int s = 0; s < 4; ++s) {
            QTest::newRow(qPrintable(QString::number(s))) << s;
        }
    }
    void kernels() {
        QFETCH(int, seed);
        std::mt19937 rng(static_cast<unsigned>(seed));
        // The seed also varies the length from 1000 to 1003, so the buffer ends 0 to 3 bytes after
        // its last whole word.
        std::vector<std::uint8_t> b(1000 + static_cast<std::size_t>(seed));
        for (auto& x : b) {
            x = static_cast<std::uint8_t>(rng() % 2);
        }
        std::vector<std::size_t> got;
        memory_scan::find_u32(b.data(), b.size(), 0x01000100, got);
        QCOMPARE(got, naive_u32(b, 0x01000100));
        std::vector<std::size_t> d;
        std::vector<std::size_t> expect;
        // The upper bound is the largest word that bytes of 0 and 1 can form, so it excludes
        // nothing and the loop below needs to test only the lower one.
        memory_scan::doubled_u32(b.data(), b.size(), 1, 0x01010101, d);
        for (std::size_t i = 0; i + 1 < b.size() / 4; ++i) {
            const auto w = memory_scan::le32(b.data() + 4 * i);
            if (w >= 1 && w == memory_scan::le32(b.data() + 4 * i + 4)) {
                expect.push_back(i);
            }
        }
        QCOMPARE(d, expect);
        std::vector<std::size_t> e;
        std::vector<std::size_t> e64;
        expect.clear();
        // Taken from the buffer at byte 16, so there is at least one hit: word 2 for equal_u64,
        // offset 16 for find_u64.
        const std::uint64_t v = memory_scan::le64(b.data() + 16);
        memory_scan::equal_u64(b.data(), b.size(), v, e);
        memory_scan::find_u64(b.data(), b.size(), v, e64);
        for (std::size_t k = 0; k < b.size() / 8; ++k) {
            if (memory_scan::le64(b.data() + 8 * k) == v) {
                expect.push_back(k);
            }
        }
        QCOMPARE(e, expect);
        QVERIFY(std::find(e64.begin(), e64.end(), std::size_t(16)) != e64.end());
        // find_u64 reports unaligned offsets too, so its list can be longer than that of
        // equal_u64; each offset is checked by reading the value back.
        for (const std::size_t off : e64) {
            QCOMPARE(memory_scan::le64(b.data() + off), v);
        }
    }
};

QTEST_GUILESS_MAIN(TstProcessMemory)
#include "tst_process_memory.moc"
