// The scanning kernels: every instruction set's kernels against plain
// reference loops, on random and adversarial buffers. Each buffer ends at the
// last byte of a readable page followed by an unreadable one, so a kernel
// that reads one byte too far crashes the test instead of passing by luck.
#include <QtTest>
#include <cstring>
#include <random>

#include "platform/memory_scan.h"
#include "test_pages.h"

using namespace memory_scan;

namespace {

// `size` bytes that end where an unreadable page begins.
class PageEnd {
public:
    explicit PageEnd(std::size_t size) : _size(size) {
        _page = test_pages::page_size();
        // Rounds the size up to whole pages and adds one guard page: with 4096-byte pages, 4097
        // bytes take 2 + 1 = 3 pages. A size of 0 maps the guard page alone, and data() then
        // points straight at unreadable memory.
        _pages = (size + _page - 1) / _page + 1;
        _map = test_pages::map(_pages * _page);
        test_pages::protect_none(_map + (_pages - 1) * _page, _page);
    }
    ~PageEnd() { test_pages::unmap(_map, _pages * _page); }
    // A copy would unmap the same pages again in its destructor.
    PageEnd(const PageEnd&) = delete;
    PageEnd& operator=(const PageEnd&) = delete;
    // Counts back from the guard page, so the spare bytes lie in front and the start is often
    // unaligned: 100 bytes begin at offset 3996 of a 4096-byte page.
    std::uint8_t* data() const { return _map + (_pages - 1) * _page - _size; }

private:
    std::size_t _size;
    std::size_t _page = 0;
    std::size_t _pages = 0;
    std::uint8_t* _map = nullptr;
};

std::vector<std::size_t> ref_find(const std::uint8_t* d, std::size_t n, std::uint64_t v, std::size_t width) {
    std::vector<std::size_t> out;
    // The width is added to i, not taken from n, because n - width would wrap around for a buffer
    // shorter than one word. Each byte offset is tried, so overlapping hits are listed too, in
    // rising order.
    for (std::size_t i = 0; i + width <= n; ++i) {
        // For 4-byte words the needle's upper half is dropped, as the cast at the find_u32 call
        // does, so one list of 64-bit needles serves both widths.
        if ((width == 4 ? le32(d + i) : le64(d + i)) == (width == 4 ? static_cast<std::uint32_t>(v) : v)) {
            out.push_back(i);
        }
    }
    return out;
}

// Answers with word indexes, not byte offsets, and looks only at words aligned to the buffer's
// start. A run of three equal words 5 5 5 gives 0 and 1; up to three bytes left over at the end
// are ignored.
std::vector<std::size_t> ref_doubled(const std::uint8_t* d, std::size_t n, std::uint32_t lo, std::uint32_t hi) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i + 1 < n / 4; ++i) {
        const std::uint32_t w = le32(d + 4 * i);
        if (w >= lo && w <= hi && w == le32(d + 4 * i + 4)) {
            out.push_back(i);
        }
    }
    return out;
}

// Compares at multiples of 8 only and answers with the word's index: a match at byte 16 is
// reported as 2, one at byte 12 not at all.
std::vector<std::size_t> ref_equal(const std::uint8_t* d, std::size_t n, std::uint64_t v) {
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < n / 8; ++k) {
        if (le64(d + 8 * k) == v) {
            out.push_back(k);
        }
    }
    return out;
}

// Unlike ref_doubled this tries unaligned offsets too. The answer n means there is none, which
// cannot be mistaken for a hit because a hit needs 8 bytes after it.
std::size_t ref_next_doubled(const std::uint8_t* d, std::size_t n, std::size_t from) {
    for (std::size_t i = from; i + 8 <= n; ++i) {
        if (std::memcmp(d + i, d + i + 4, 4) == 0) {
            return i;
        }
    }
    return n;
}

// Gives the first k whose byte differs from the one four places on, or n - 4 when the run reaches
// the buffer's end. A start already past n - 4 comes back unchanged. For 7 0 0 0 7 0 0 0 9 from 0
// the answer is 4, since byte 4 is 7 and byte 8 is 9.
std::size_t ref_period4_end(const std::uint8_t* d, std::size_t n, std::size_t from) {
    std::size_t k = from;
    while (k + 4 < n && d[k] == d[k + 4]) {
        ++k;
    }
    return k;
}

void put64(std::uint8_t* d, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        d[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The buffers: each a name and a way to fill `n` bytes.
// Fills are never called with n == 0.
using Fill = std::function<void(std::uint8_t*, std::size_t, std::mt19937&)>;

// Built once, on the first call. The data function passes a fill by its index in this list and
// uses its name as the row label.
const std::vector<std::pair<const char*, Fill>>& fills() {
    static const std::vector<std::pair<const char*, Fill>> f = {
        {"random bytes",
         [](std::uint8_t* d, std::size_t n, std::mt19937& r) {
             for (std::size_t i = 0; i < n; ++i) {
                 d[i] = static_cast<std::uint8_t>(r());
             }
         }},
        {"two byte values (hits overlap everywhere)",
         [](std::uint8_t* d, std::size_t n, std::mt19937& r) {
             for (std::size_t i = 0; i < n; ++i) {
                 d[i] = static_cast<std::uint8_t>(r() % 2);
             }
         }},
        {"zeros", [](std::uint8_t* d, std::size_t n, std::mt19937&) { std::memset(d, 0, n); }},
        {"zeros with rare bytes",
         [](std::uint8_t* d, std::size_t n, std::mt19937& r) {
             std::memset(d, 0, n);
             // The + 1 plants at least one byte even when n is below 64.
             for (std::size_t i = 0; i < n / 64 + 1; ++i) {
                 d[r() % n] = static_cast<std::uint8_t>(1 + r() % 3);
             }
         }},
        {"a 4-byte pattern with breaks",
         [](std::uint8_t* d, std::size_t n, std::mt19937& r) {
             for (std::size_t i = 0; i < n; ++i) {
                 // Only the literal's first four bytes are used, never its terminator. Read as a
                 // little-endian word they are 0x3f800000, which two in a row make the fourth
                 // fixed needle of the test below.
                 d[i] = static_cast<std::uint8_t>("\x00\x00\x80\x3f"[i % 4]);
             }
             for (std::size_t i = 0; i < n / 100 + 1; ++i) {
                 d[r() % n] ^= 1;
             }
         }},
        {"doubled words and equal u64 words at random places",
         [](std::uint8_t* d, std::size_t n, std::mt19937& r) {
             for (std::size_t i = 0; i < n; ++i) {
                 d[i] = static_cast<std::uint8_t>(r());
             }
             // The test for n >= 8 must come before the body: n - 7 would be a zero divisor at n =
             // 7 and wrap around below that. With it, `at` runs from 0 to n - 8 and the 8 bytes
             // written always fit.
             for (std::size_t k = 0; n >= 8 && k < n / 16 + 1; ++k) {
                 const std::size_t at = r() % (n - 7);
                 const std::uint32_t w = 1 + r() % 3;
                 // The same word in both halves makes a doubled u32 and a repeatable u64 at once:
                 // w = 2 gives 0x0000000200000002.
                 put64(d + at, w | static_cast<std::uint64_t>(w) << 32);
             }
         }},
    };
    return f;
}

}  // namespace

class TstMemoryScan : public QObject {
    Q_OBJECT
private slots:
    void the_chosen_set_is_supported() {
        QVERIFY(_supported(_active().isa));
        QVERIFY(_supported(Isa::portable));
        qInfo("kernels in use: %s", _active().name);
    }

    void every_set_answers_as_the_reference_data() {
        QTest::addColumn<int>("fill");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("seed");
        // The sizes sit on both sides of the places where a block stops fitting: 7 and 8 around
        // one u64, 35 and 36 around a 32-byte block plus the word four bytes on, 67 and 68
        // likewise for 64 bytes.
        const int sizes[] = {0, 1, 7, 8, 31, 35, 36, 63, 64, 67, 68, 100, 255, 4096, 65537};
        for (std::size_t f = 0; f < fills().size(); ++f) {
            for (const int n : sizes) {
                // The seed comes from the size alone, so a failing row is filled with the same
                // bytes on each run.
                QTest::addRow("%s, %d bytes", fills()[f].first, n) << static_cast<int>(f) << n << n * 31 + 7;
            }
        }
    }
    void every_set_answers_as_the_reference() {
        QFETCH(int, fill);
        QFETCH(int, size);
        QFETCH(int, seed);
        const auto n = static_cast<std::size_t>(size);
        PageEnd buf(n);
        std::uint8_t* d = buf.data();
        std::mt19937 rng(static_cast<unsigned>(seed));
        if (n > 0) {
            fills()[static_cast<std::size_t>(fill)].second(d, n, rng);
        }
        // Needles taken from the buffer itself, the last whole one at its very end.
        std::vector<std::uint64_t> needles = {0, 1, 0x0101010101010101ull, 0x3f8000003f800000ull};
        // The offset n - 8 is worked out only when it cannot wrap, and the check below drops any
        // start without 8 whole bytes after it, so short buffers keep just the fixed needles.
        for (const std::size_t at : {std::size_t{0}, n / 2, n >= 8 ? n - 8 : 0}) {
            if (at + 8 <= n) {
                needles.push_back(le64(d + at));
            }
        }
        if (n >= 4) {
            needles.push_back(le32(d + n - 4));  // as a u32 needle: a hit on the last 4 bytes
        }
        // The first range leaves out zero and its upper bound lies above 2147483647, so comparing
        // the words as signed numbers would give wrong answers. The second range admits every
        // word, the third only two of the three values the last fill plants.
        const std::pair<std::uint32_t, std::uint32_t> ranges[] = {{1, 2600000000u}, {0, 0xFFFFFFFFu}, {2, 3}};
        for (const Isa isa : {Isa::portable, Isa::sse42, Isa::avx2}) {
            // Calling kernels the processor does not support could stop the test with an illegal
            // instruction.
            if (!_supported(isa)) {
                continue;
            }
            const Kernels& k = _kernels(isa);
            const QByteArray who = k.name;
            for (const std::uint64_t v : needles) {
                std::vector<std::size_t> got;
                k.find_u32(d, n, static_cast<std::uint32_t>(v), got);
                QVERIFY2(got == ref_find(d, n, v, 4), who + " find_u32");
                got.clear();
                k.find_u64(d, n, v, got);
                QVERIFY2(got == ref_find(d, n, v, 8), who + " find_u64");
                got.clear();
                k.equal_u64(d, n, v, got);
                QVERIFY2(got == ref_equal(d, n, v), who + " equal_u64");
            }
            for (const auto& [lo, hi] : ranges) {
                std::vector<std::size_t> got;
                k.doubled_u32(d, n, lo, hi, got);
                QVERIFY2(got == ref_doubled(d, n, lo, hi), who + " doubled_u32");
            }
            // Every doubled word in turn, and the end of each repeating run, as
            // the record index walks them.
            std::optional<std::size_t> run_end;
            // Starting at n itself is allowed and must answer n. Going on from at + 1 visits
            // overlapping hits too, and an answer of n ends the loop.
            for (std::size_t from = 0; from <= n;) {
                const std::size_t at = k.next_doubled(d, n, from);
                QVERIFY2(at == ref_next_doubled(d, n, from), who + " next_doubled");
                // A hit inside a run already measured would lead to the same end, so only the
                // first hit at or past the last end is measured. The bound on `at` keeps out the
                // answer n.
                if (at + 4 <= n && (!run_end || at >= *run_end)) {
                    run_end = k.period4_end(d, n, at);
                    QVERIFY2(*run_end == ref_period4_end(d, n, at), who + " period4_end");
                }
                from = at + 1;
            }
        }
    }

    void a_hit_at_every_offset_of_a_vector() {
        // One needle moved across two vector widths: lanes, block edges and the tail.
        constexpr std::size_t n = 100;
        PageEnd buf(n);
        std::uint8_t* d = buf.data();
        for (const Isa isa : {Isa::sse42, Isa::avx2}) {
            if (!_supported(isa)) {
                continue;
            }
            const Kernels& k = _kernels(isa);
            for (std::size_t at = 0; at + 8 <= n; ++at) {
                for (std::size_t i = 0; i < n; ++i) {
                    // Refilled for each position, since the last needle would otherwise stay
                    // behind. The bytes rise from 0x10 to 0x73, so none equals another, and none
                    // is the 0 or 7 of the needle.
                    d[i] = static_cast<std::uint8_t>(0x10 + i);  // nothing repeats within 4 bytes
                }
                put64(d + at, 0x0000000700000007ull);
                std::vector<std::size_t> got;
                k.find_u64(d, n, 0x0000000700000007ull, got);
                QCOMPARE(got, std::vector<std::size_t>{at});
                got.clear();
                k.find_u32(d, n, 7, got);
                QCOMPARE(got, ref_find(d, n, 7, 4));
                QCOMPARE(k.next_doubled(d, n, 0), at);
                QCOMPARE(k.period4_end(d, n, at), ref_period4_end(d, n, at));
                got.clear();
                // This kernel and equal_u64 look at aligned words, so whether they see the needle
                // depends on `at`: at 12 it is doubled word 3 but no u64 word, at 16 it is doubled
                // word 4 and u64 word 2.
                k.doubled_u32(d, n, 1, 10, got);
                QCOMPARE(got, ref_doubled(d, n, 1, 10));
                got.clear();
                k.equal_u64(d, n, 0x0000000700000007ull, got);
                QCOMPARE(got, ref_equal(d, n, 0x0000000700000007ull));
            }
        }
    }
};

// The main function made here sets up a QCoreApplication, so no display is needed. The moc output
// is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TstMemoryScan)
#include "tst_memory_scan.moc"
