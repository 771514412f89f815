// The record index against the plain search through the same bytes, on
// crafted memory: long runs that repeat every 4 bytes with record-like bytes
// at their ends, records near a region's end, many overlapping doubled
// words, every chunk size from tiny to whole, and pieces merged in order.
#include <QtTest>
#include <random>

#include "plain_record_search.h"

using plain_record_search::Copy;

namespace {

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

void put64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
    put32(b, at, static_cast<std::uint32_t>(v));
    put32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

// A record-looking block at `at`: the doubled uid, a nation pointer and a year.
void record(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t uid, std::uint16_t year) {
    if (at + 0x80 > b.size()) {
        put32(b, at, uid);
        put32(b, at + 4, uid);
        return;
    }
    put32(b, at, uid);
    put32(b, at + 4, uid);
    put64(b, at + 0x5C, 0x20000001230ull);
    put16(b, at + 0x7E, year);
}

std::vector<std::uint8_t> memory(const QString& kind, std::mt19937& rng) {
    std::vector<std::uint8_t> b(6000);
    if (kind == "zeros with record bytes at the end of a run") {
        // The nation pointer and year of "uid 0" sit right after long zero
        // runs, at the places where only the last offsets of a run can see them.
        for (const std::size_t at : {700u, 2500u, 2501u, 4099u}) {
            put64(b, at + 0x5C, 0x20000004560ull);
            put16(b, at + 0x7E, 1990);
        }
    } else if (kind == "a float fill with records") {
        for (std::size_t i = 0; i < b.size(); ++i) {
            b[i] = static_cast<std::uint8_t>("\x00\x00\x80\x3f"[i % 4]);
        }
        for (int k = 0; k < 12; ++k) {
            record(b, rng() % (b.size() - 8), 0x3f800000u, static_cast<std::uint16_t>(1890 + rng() % 220));
        }
        put64(b, 3000 + 0x5C, 0x20000000010ull);  // a pointer after the fill's own doubled words
        put16(b, 3000 + 0x7E, 2000);
    } else if (kind == "repeating runs whose bytes look like pointers and years") {
        // Runs of 4-byte patterns over bytes that make nation pointers in
        // the band (00 02 00 00 ...) and years (00 08 = 2048) likely, broken
        // by single bytes: record checks that read just past a run's end.
        const std::uint8_t alphabet[] = {0x00, 0x02, 0x07, 0x08};
        for (std::size_t i = 0; i < b.size();) {
            std::uint8_t pattern[4];
            for (auto& x : pattern) {
                x = alphabet[rng() % 4];
            }
            const std::size_t run = std::min<std::size_t>(8 + rng() % 400, b.size() - i);
            for (std::size_t k = 0; k < run; ++k) {
                b[i + k] = pattern[k % 4];
            }
            i += run;
            if (i < b.size()) {
                b[i++] = alphabet[rng() % 4];
            }
        }
    } else if (kind == "three byte values") {
        for (auto& x : b) {
            x = static_cast<std::uint8_t>(rng() % 3);
        }
        for (int k = 0; k < 30; ++k) {
            put64(b, rng() % (b.size() - 0x80) + 0x5C, 0x20000000000ull + rng() % 4096);
            put16(b, rng() % (b.size() - 0x80) + 0x7E, 2001);
        }
    } else {  // "records among random bytes, some failing, some at the end"
        for (auto& x : b) {
            x = static_cast<std::uint8_t>(rng());
        }
        for (int k = 0; k < 40; ++k) {
            const std::uint32_t uid = 1000000 + rng() % 20;
            record(b, rng() % (b.size() - 8), uid, static_cast<std::uint16_t>(k % 3 == 0 ? 1899 : 1950 + k));
        }
        record(b, b.size() - 0x7F, 1000005, 2000);  // one byte short of a whole record
        record(b, b.size() - 8, 1000006, 2000);
    }
    return b;
}

// Cut into regions at odd places, as a process's map would.
std::vector<Copy> regions_of(const std::vector<std::uint8_t>& b) {
    std::vector<Copy> out;
    const std::size_t cuts[] = {0, 1237, 1237 + 2048, b.size()};
    for (int i = 0; i < 3; ++i) {
        Copy c;
        c.base = 0x20000000000ull + 0x100000ull * static_cast<std::uint64_t>(i) + cuts[i];
        c.bytes.assign(b.begin() + static_cast<std::ptrdiff_t>(cuts[i]),
                       b.begin() + static_cast<std::ptrdiff_t>(cuts[i + 1]));
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace

class TstRecordIndex : public QObject {
    Q_OBJECT
private slots:
    void answers_as_the_plain_search_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("chunk");
        for (const char* kind : {"zeros with record bytes at the end of a run", "a float fill with records",
                                 "repeating runs whose bytes look like pointers and years", "three byte values",
                                 "records among random bytes, some failing, some at the end"}) {
            for (const int chunk : {8, 24, 136, 4096, 1 << 20}) {
                QTest::addRow("%s, chunks of %d", kind, chunk) << QString(kind) << chunk;
            }
        }
    }
    void answers_as_the_plain_search() {
        QFETCH(QString, kind);
        QFETCH(int, chunk);
        std::mt19937 rng(static_cast<unsigned>(qHash(kind)));
        const std::vector<Copy> copies = regions_of(memory(kind, rng));
        const record_index::RecordIndex index(plain_record_search::build(copies, static_cast<std::size_t>(chunk)));
        const auto expected = plain_record_search::all(copies);
        std::vector<std::uint32_t> values;
        for (const auto& [v, e] : expected) {
            values.push_back(v);
            const auto got = index.entry(v);
            QVERIFY2(got, qPrintable(QString("value %1 missing").arg(v)));
            QCOMPARE(got->first, e.first);
            QCOMPARE(got->accepted, e.accepted);
        }
        QCOMPARE(index.values(), values);
        // The lookup itself, for present values and absent ones.
        for (const std::uint32_t uid :
             {0u, 1u, 0x3f800000u, 0x803f0000u, 1000005u, 1000006u, 1000019u, 999999u, 0xFFFFFFFFu}) {
            QCOMPARE(index.find(uid), plain_record_search::find(copies, uid));
        }
    }

    void pieces_merged_in_order_equal_one_pass() {
        std::mt19937 rng(3);
        const std::vector<Copy> copies = regions_of(memory("records among random bytes", rng));
        record_index::Builder merged;
        for (const Copy& c : copies) {
            merged.append(plain_record_search::build({c}, 64));
        }
        const record_index::RecordIndex whole(plain_record_search::build(copies, 64));
        const record_index::RecordIndex pieces(merged);
        QCOMPARE(pieces.values(), whole.values());
        for (const std::uint32_t v : whole.values()) {
            QCOMPARE(pieces.entry(v)->first, whole.entry(v)->first);
            QCOMPARE(pieces.entry(v)->accepted, whole.entry(v)->accepted);
        }
    }
};

QTEST_GUILESS_MAIN(TstRecordIndex)
#include "tst_record_index.moc"
