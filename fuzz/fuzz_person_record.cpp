// A person record decoded from the fuzzer's bytes. The bytes stand in for the
// game's memory: this file's reader serves reads of this process at WINDOW
// from them (a read running past their end is a short read, anything else
// fails as memory the game does not have), and the record search sees them
// as the one region of the game. The first four bytes are the uid asked for;
// the record, the strings and every pointer between them are the fuzzer's.
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fuzz_sandbox.h"
#include "game/person_db_array_fm26.h"
#include "game/record_index.h"

using namespace fuzz_sandbox;

namespace {

constexpr std::uint64_t WINDOW = 0x10000000;
const std::uint8_t* g_bytes = nullptr;
std::size_t g_size = 0;

}  // namespace

// The reader of process memory below the person reader, served from the
// window for this process; other processes are asked of the system.
extern "C" ssize_t process_vm_readv(pid_t pid, const struct iovec* local, unsigned long liovcnt,
                                    const struct iovec* remote, unsigned long riovcnt, unsigned long flags) {
    if (pid != ::getpid()) {
        return ::syscall(SYS_process_vm_readv, pid, local, liovcnt, remote, riovcnt, flags);
    }
    if (liovcnt != 1 || riovcnt != 1 || local[0].iov_len != remote[0].iov_len) {
        errno = EINVAL;
        return -1;
    }
    const auto addr = reinterpret_cast<std::uint64_t>(remote[0].iov_base);
    if (addr < WINDOW || addr >= WINDOW + g_size) {
        errno = EFAULT;
        return -1;
    }
    const std::size_t n = std::min<std::size_t>(remote[0].iov_len, WINDOW + g_size - addr);
    std::memcpy(local[0].iov_base, g_bytes + (addr - WINDOW), n);
    return static_cast<ssize_t>(n);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    static PersonDBFM26 db(::getpid());
    std::uint32_t uid = 0;
    std::memcpy(&uid, data, 4);
    g_bytes = data + 4;
    g_size = size - 4;

    // The snapshot indexes the bytes as the one region it read whole.
    auto snap = std::make_shared<person_db::RegionSnapshot>();
    record_index::Builder built;
    built.add(mem_reader::Chunk{WINDOW, g_bytes, g_size, 0, g_size, WINDOW + g_size});
    snap->index = record_index::RecordIndex(built);
    snap->regions = 1;
    snap->covered = g_size;
    snap->taken = std::chrono::steady_clock::now();
    {
        const std::lock_guard<std::mutex> lock(person_db::_REGION_LOCK);
        person_db::_REGION_CACHE[db.pid] = snap;
    }

    const person_db::PersonRecord r = db.read(uid);
    check(r.uid == uid, "the record answers for another uid");
    if (r.error) {
        check(!r.name && !r.nationality && !r.height_cm, "a record not found still carries values");
        return 0;
    }
    if (r.name) {
        check(!r.name->isEmpty(), "an empty name");
    }
    if (r.personality_attrs) {
        check(r.personality_attrs->size() == 8, "a personality without its eight attributes");
        for (const auto& [key, v] : *r.personality_attrs) {
            check(v >= 1 && v <= 20, "a personality attribute outside 1..20");
        }
    }
    if (r.languages) {
        check(!r.languages->isEmpty() && r.primary_language && r.languages->contains(*r.primary_language),
              "a primary language that is not among the languages");
    }
    person_db::to_json(r).dump();
    return 0;
}
