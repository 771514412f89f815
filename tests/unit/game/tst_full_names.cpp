// Names read in batches against names read one by one, on records laid out
// in this test's own memory where fm-sim cannot put them: game strings that
// end exactly at an unreadable page, counts that reach into it, pointers
// into it.
#include <sys/mman.h>
#include <unistd.h>

#include <QtTest>
#include <cstring>

#include "game/person_db_array_fm26.h"

namespace {

std::uint64_t addr(const void* p) {
    return reinterpret_cast<std::uint64_t>(p);
}

}  // namespace

class TstFullNames : public QObject {
    Q_OBJECT
private slots:
    void batches_read_what_single_reads_read() {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        auto* map = static_cast<std::uint8_t*>(
            ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        std::memset(map, 0, 2 * page);
        const std::uint64_t edge = addr(map + page);
        // Game strings: "Li" ending at the edge, "Xu" whose count claims 40
        // bytes across it, a 48-byte name well inside.
        auto string_at = [&](std::uint64_t at, std::uint32_t count, const char* text) {
            std::memcpy(reinterpret_cast<void*>(at), &count, 4);
            std::memcpy(reinterpret_cast<void*>(at + 4), text, std::strlen(text));
            return at;
        };
        const std::uint64_t li = string_at(edge - 6, 2, "Li");
        const std::uint64_t xu = string_at(edge - 40, 40, "Xu");
        const std::uint64_t long_name = string_at(addr(map) + 1024, 48, std::string(48, 'a').c_str());
        // Name objects (a pointer to the string) and records pointing at them.
        std::uint64_t next = addr(map) + 2048;
        auto object_for = [&](std::uint64_t string) {
            std::memcpy(reinterpret_cast<void*>(next), &string, 8);
            next += 8;
            return next - 8;
        };
        std::vector<std::uint64_t> anchors;
        auto record = [&](std::uint64_t first_obj, std::uint64_t last_obj) {
            const std::uint64_t a = addr(map) + 0x100 * (anchors.size() + 1);
            std::memcpy(reinterpret_cast<void*>(a + person_db::OFF_FIRST_NAME), &first_obj, 8);
            std::memcpy(reinterpret_cast<void*>(a + person_db::OFF_LAST_NAME), &last_obj, 8);
            anchors.push_back(a);
        };
        record(object_for(li), object_for(long_name));
        record(object_for(xu), object_for(li));
        record(0, object_for(edge + 16));  // a string pointer into the unreadable page
        record(edge, object_for(li));      // an object pointer into it
        // A record whose first-name pointer ends at the edge of a second
        // mapping and whose last-name pointer lies beyond it.
        auto* other = static_cast<std::uint8_t*>(
            ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        const std::uint64_t other_edge = addr(other + page);
        const std::uint64_t li_object = object_for(li);
        std::memcpy(reinterpret_cast<void*>(other_edge - 8), &li_object, 8);
        ::mprotect(map + page, page, PROT_NONE);
        ::mprotect(other + page, page, PROT_NONE);
        anchors.push_back(edge - person_db::OFF_FIRST_NAME - 4);  // the pointers themselves cut by the edge
        anchors.push_back(other_edge - person_db::OFF_LAST_NAME);

        PersonDBFM26 db(static_cast<int>(::getpid()));
        const auto together = db._full_names(anchors);
        QCOMPARE(together.size(), anchors.size());
        for (std::size_t k = 0; k < anchors.size(); ++k) {
            QCOMPARE(together[k], db._full_name(anchors[k]));
        }
        QCOMPARE(together[0], std::optional<QString>("Li " + QString(48, 'a')));
        QCOMPARE(together[1], std::optional<QString>("Li"));
        QCOMPARE(together.back(), std::optional<QString>("Li"));
        ::munmap(map, 2 * page);
        ::munmap(other, 2 * page);
    }
};

QTEST_GUILESS_MAIN(TstFullNames)
#include "tst_full_names.moc"
