// The Windows view of a Linux memory map: modules and regions, read from a
// recorded map of a Windows game under Wine and from small hand-made lines.
#include <QFile>
#include <QtTest>

#include "platform/process.h"
#include "platform/process_memory.h"

using namespace process_memory;

namespace {

// An unreadable sample gives an empty text, which the tests notice: one checks for it directly,
// the other finds no fm.exe in it.
std::string wine_maps() {
    QFile f(QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/wine-proc/maps"));
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll().toStdString();
}

// Runs the walk to its end and keeps its order, so that the tests can count, index and search the
// regions.
std::vector<Region> walk(const std::string& maps, bool only_private) {
    std::vector<Region> out;
    for (const Region& r : _walk_text(maps, only_private)) {
        out.push_back(r);
    }
    return out;
}

// Matches a region's first address exactly; an address further inside a region does not count.
bool contains_base(const std::vector<Region>& rs, std::uint64_t base) {
    return std::any_of(rs.begin(), rs.end(), [&](const Region& r) { return r.base == base; });
}

}  // namespace

class TstProcessMaps : public QObject {
    Q_OBJECT
private slots:
    void map_line_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<quint32>("protect");
        QTest::addColumn<quint32>("type");
        QTest::addColumn<bool>("listed");
        // Each row gives the line, whether it parses, its protection and type, and whether the
        // full walk would list it. Parsing and listing are separate answers: several rows below
        // parse well and are still left out of the walk.
        QTest::newRow("heap") << "a5a0c000-a5a2d000 rw-p 00000000 00:00 0   [heap]" << true << PAGE_READWRITE
                              << MEM_PRIVATE << true;
        QTest::newRow("anonymous read-only")
            << "14000b000-14000f000 r--p 00000000 00:00 0 " << true << PAGE_READONLY << MEM_PRIVATE << true;
        QTest::newRow("image code") << "7b001000-7b086000 r-xp 00001000 fe:00 14886468   /usr/lib/wine/kernelbase.dll"
                                    << true << PAGE_EXECUTE_READ << MEM_IMAGE << true;
        // Has a path like the image row above, but its permissions end in s, for shared, and that
        // makes it a mapped file and not part of an image.
        QTest::newRow("shared file") << "00010000-00012000 r--s 00000000 fe:00 1147118   /usr/share/wine/nls/l_intl.nls"
                                     << true << PAGE_READONLY << MEM_MAPPED << true;
        QTest::newRow("writable code") << "10000-20000 rwxp 00000000 00:00 0" << true << PAGE_EXECUTE_READWRITE
                                       << MEM_PRIVATE << true;
        QTest::newRow("reserved") << "00012000-00020000 ---p 00000000 00:00 0 " << true << PAGE_NOACCESS << MEM_PRIVATE
                                  << false;
        QTest::newRow("execute only") << "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0   [vsyscall]" << true
                                      << PAGE_EXECUTE << MEM_PRIVATE << false;
        // Readable and private like the heap, so its protection and type give no reason to leave
        // it out; what sets it apart is the name in brackets.
        QTest::newRow("vvar") << "7fe079bf1000-7fe079bf5000 r--p 00000000 00:00 0   [vvar]" << true << PAGE_READONLY
                              << MEM_PRIVATE << false;
        // Start equal to end is a valid line for a region of no bytes, which is parsed but not
        // listed. An end below the start, as in a later row, is refused by the parser instead.
        QTest::newRow("empty region") << "10000-10000 rw-p 00000000 00:00 0" << true << PAGE_READWRITE << MEM_PRIVATE
                                      << false;
        QTest::newRow("path with blanks")
            << "140000000-140001000 r--p 00000000 fe:00 10953031   /games/Football Manager 26/fm.exe" << true
            << PAGE_READONLY << MEM_IMAGE << true;
        // The zeros in this row and the two after it only fill the columns; map_line returns
        // before reading them when nothing was parsed.
        QTest::newRow("garbage") << "not a map line" << false << 0u << 0u << false;
        QTest::newRow("end before start") << "20000-10000 rw-p 00000000 00:00 0" << false << 0u << 0u << false;
        QTest::newRow("truncated") << "10000-20000 rw-p" << false << 0u << 0u << false;
    }
    void map_line() {
        QFETCH(QString, line);
        QFETCH(bool, parsed);
        const auto e = _parse_map_line(line.toStdString());
        QCOMPARE(e.has_value(), parsed);
        if (!e) {
            return;
        }
        QTEST(e->region.protect, "protect");
        QTEST(e->region.type, "type");
        // The false asks about the full walk, not the one limited to private memory, so image and
        // mapped rows can be listed.
        QTEST(_listed(*e, false), "listed");
    }

    void path_keeps_its_blanks() {
        // The blanks before the path are padding and are dropped, while those within it belong to
        // it. Splitting the whole line at blanks would cut the path after its first word.
        const auto e = _parse_map_line("140000000-140001000 r--p 00000000 fe:00 1   /games/Football Manager 26/fm.exe");
        QVERIFY(e);
        QCOMPARE(QString::fromStdString(e->path), QString("/games/Football Manager 26/fm.exe"));
        QCOMPARE(e->region.base, quint64(0x140000000));
        // The size is end minus start: 0x140001000 - 0x140000000 = 0x1000.
        QCOMPARE(e->region.size, quint64(0x1000));
    }

    void wine_regions() {
        const std::string maps = wine_maps();
        QVERIFY(!maps.empty());
        const auto all = walk(maps, false);
        const auto priv = walk(maps, true);
        // The three VirtualAlloc regions are the program's private memory.
        for (const std::uint64_t base : {0x180000000000ull, 0x1c0000000000ull, 0x200000000000ull}) {
            // These bases must survive the private filter, while the image's base below appears in
            // the full walk only.
            QVERIFY(contains_base(priv, base));
        }
        QVERIFY(contains_base(all, 0x140000000));
        QVERIFY(!contains_base(priv, 0x140000000));
        // Sections Wine maps anonymously inside the image belong to the image.
        QVERIFY(contains_base(all, 0x140001000));
        QVERIFY(!contains_base(priv, 0x140001000));
        for (const Region& r : all) {
            QVERIFY(r.protect & READABLE);
            QVERIFY(r.base < USER_TOP);
            QVERIFY(r.base != 0x7fe079bf1000);  // [vvar]
        }
        // The walk gives regions by rising address.
        QVERIFY(
            std::is_sorted(all.begin(), all.end(), [](const Region& a, const Region& b) { return a.base < b.base; }));
        for (const Region& r : priv) {
            QCOMPARE(r.type, MEM_PRIVATE);
        }
    }

    void an_image_ends_at_its_reserved_rest() {
        // A heap inside Wine's reservations, after an image: the heap's.
        const std::string maps =
            "014a0000-014a1000 r--p 00000000 fe:00 7 /g/Football Manager 26/game_plugin.dll\n"
            "014a1000-01673000 r-xp 00000000 00:00 0\n"
            "01673000-01680000 ---p 00000000 00:00 0\n"
            "01680000-01682000 ---p 00000000 00:00 0\n"
            "01682000-01980000 rw-p 00000000 00:00 0\n"
            "01980000-10000000 ---p 00000000 00:00 0\n"
            "10000000-10001000 rw-p 00000000 00:00 0\n";
        const auto all = walk(maps, false);
        // Of the seven lines, the three without any access are not listed. Left are the image's
        // header, its anonymous code, the heap at 0x01682000 and the region at 0x10000000.
        QCOMPARE(all.size(), std::size_t{4});
        // This line names no file, but it starts at 0x014a1000, just where the file mapping before
        // it ends, and so is counted as part of the image.
        QCOMPARE(all[1].type, MEM_IMAGE);
        const auto priv = walk(maps, true);
        // The heap touches the line before it as well, but that line is reserved memory, and the
        // image has ended there. Were it carried on across the reservation, the heap would be
        // missed by every search of private memory.
        QCOMPARE(priv.size(), std::size_t{2});
        QCOMPARE(priv[0].base, quint64(0x01682000));
        QCOMPARE(priv[1].base, quint64(0x10000000));
    }

    void heap_spans_data() {
        QTest::addColumn<quint64>("p");
        QTest::addColumn<bool>("inside");
        QTest::newRow("below every region") << quint64(0xFFFF) << false;
        QTest::newRow("a region's first byte") << quint64(0x10000) << true;
        // 0x12000 is the end of one region and the start of the next, so it must be inside.
        // 0x14000 in the next row is the end of the joined span, and ends are exclusive.
        QTest::newRow("where two touching regions meet") << quint64(0x12000) << true;
        QTest::newRow("just past the joined span") << quint64(0x14000) << false;
        QTest::newRow("between two spans") << quint64(0x1F000) << false;
        QTest::newRow("a region's last byte") << quint64(0x7F0000000FFF) << true;
        QTest::newRow("past the last region") << quint64(0x7F0000001000) << false;
    }
    void heap_spans() {
        QFETCH(quint64, p);
        // The first two regions touch, as 0x10000 + 0x2000 = 0x12000, and become one span from
        // 0x10000 to 0x14000. The other two stand apart, so four regions make three spans.
        const HeapSpans spans = HeapSpans::of_regions({{0x10000, 0x2000, PAGE_READWRITE, MEM_PRIVATE},
                                                       {0x12000, 0x2000, PAGE_READWRITE, MEM_PRIVATE},
                                                       {0x20000, 0x1000, PAGE_READWRITE, MEM_PRIVATE},
                                                       {0x7F0000000000, 0x1000, PAGE_READWRITE, MEM_PRIVATE}});
        QCOMPARE(spans.spans().size(), std::size_t{3});
        QTEST(spans.contains(p), "inside");
        // A band is one span with fixed bounds, tried with the same address as the regions: its
        // low end is inside, its high end is not.
        const HeapSpans band = HeapSpans::band(WINDOWS_HEAP_LO, WINDOWS_HEAP_HI);
        QCOMPARE(band.contains(p), p >= WINDOWS_HEAP_LO && p < WINDOWS_HEAP_HI);
    }

    void walk_is_lazy_and_stops_early() {
        // Each call of next() below yields one region, and an empty result after the second marks
        // the end of the text.
        RegionWalk w = _walk_text("10000-11000 rw-p 0 00:00 0\n20000-21000 rw-p 0 00:00 0\n", true);
        const auto first = w.next();
        QVERIFY(first);
        QCOMPARE(first->base, quint64(0x10000));
        QCOMPARE(w.next()->base, quint64(0x20000));
        QVERIFY(!w.next());
    }

    void wine_modules() {
        const auto modules = process::_parse_modules(wine_maps());
        const auto fm =
            std::find_if(modules.begin(), modules.end(), [](const process::Module& m) { return m.name == "fm.exe"; });
        QVERIFY(fm != modules.end());
        QCOMPARE(fm->base, quint64(0x140000000));
        QCOMPARE(fm->size, quint32(0x42000));  // its whole extent: the anonymous tail counts
        QCOMPARE(QString::fromStdString(fm->path),
                 QString("/home/player/.local/share/Steam/steamapps/common/Football Manager 26/fm.exe"));
        // The file has more than one mapping in the map, and all must be joined into a single
        // module.
        QCOMPARE(
            std::count_if(modules.begin(), modules.end(), [](const process::Module& m) { return m.name == "fm.exe"; }),
            1);
        QVERIFY(std::is_sorted(modules.begin(), modules.end(),
                               [](const process::Module& a, const process::Module& b) { return a.base < b.base; }));
        for (const process::Module& m : modules) {
            QVERIFY(m.path.front() == '/');  // no [heap], [stack] or anonymous memory
        }
    }

    void module_extent_data() {
        QTest::addColumn<QString>("maps");
        QTest::addColumn<quint32>("size");
        // The image these rows build on runs from 0x10000000 to 0x10004000, so it is 0x4000 bytes
        // by itself. Its middle mapping has no path and is enclosed by two that name the file.
        // Each row appends lines that either extend this size or must leave it alone.
        const QString image =
            "10000000-10001000 r--p 00000000 fe:00 7 /g/Football Manager 26/fm.exe\n"
            "10001000-10003000 r-xp 00000000 00:00 0\n"
            "10003000-10004000 rw-p 00003000 fe:00 7 /g/Football Manager 26/fm.exe\n";
        QTest::newRow("file mappings only") << image << quint32(0x4000);
        QTest::newRow("zero-filled tail") << image + "10004000-10006000 rw-p 00000000 00:00 0\n" << quint32(0x6000);
        // The tail may go on over several anonymous mappings, even with different permissions,
        // while each starts where the last one ended: the end moves to 0x10006000, then to
        // 0x10007000.
        QTest::newRow("tail of two mappings")
            << image + "10004000-10006000 rw-p 00000000 00:00 0\n10006000-10007000 r--p 00000000 00:00 0\n"
            << quint32(0x7000);
        QTest::newRow("reserved space after it") << image + "10004000-10010000 ---p 00000000 00:00 0\n"
                                                 << quint32(0x4000);
        // The next memory starts at 0x10005000, one page after the image's end at 0x10004000, and
        // that gap is enough to keep it out.
        QTest::newRow("a gap before the next memory") << image + "10005000-10006000 rw-p 00000000 00:00 0\n"
                                                      << quint32(0x4000);
        // Starts right at the image's end, like the zero-filled tail above, but carries a name of
        // its own and so is not taken in.
        QTest::newRow("the heap after it") << image + "10004000-10006000 rw-p 00000000 00:00 0 [heap]\n"
                                           << quint32(0x4000);
        // Only an image takes in the memory behind it. This file is mapped shared, so the
        // anonymous lines after it add nothing to its 0x4000 bytes.
        QTest::newRow("after a mapped file, not an image")
            << "10000000-10004000 r--s 00000000 fe:00 7 /g/Football Manager 26/fm.exe\n"
               "10004000-10006000 rw-p 00000000 00:00 0\n"
            << quint32(0x4000);
    }
    void module_extent() {
        QFETCH(QString, maps);
        const auto modules = process::_parse_modules(maps.toStdString());
        // Anonymous lines never form a module by themselves; they can only lengthen the one
        // before.
        QCOMPARE(modules.size(), std::size_t{1});
        QTEST(modules.front().size, "size");
    }

    void own_modules_include_this_program() {
        const auto modules = process::_modules(static_cast<int>(QCoreApplication::applicationPid()));
        QVERIFY(std::any_of(modules.begin(), modules.end(),
                            [](const process::Module& m) { return m.name == "tst_process_maps"; }));
        // A process id that cannot exist gives an empty list, not an exception.
        QVERIFY(process::_modules(-1).empty());
    }
};

QTEST_GUILESS_MAIN(TstProcessMaps)
#include "tst_process_maps.moc"
