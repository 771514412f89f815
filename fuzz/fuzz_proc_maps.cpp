// A /proc/<pid>/maps text as the fuzzer writes it: each line decoded, the
// region walk (all regions and private ones) and the module list.
#include <string>

#include "fuzz_sandbox.h"
#include "platform/process.h"
#include "platform/process_memory.h"

using namespace fuzz_sandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string maps(reinterpret_cast<const char*>(data), size);
    for (size_t pos = 0; pos <= maps.size();) {
        const size_t nl = std::min(maps.find('\n', pos), maps.size());
        if (const auto entry = process_memory::_parse_map_line(std::string_view(maps).substr(pos, nl - pos))) {
            process_memory::_listed(*entry, true);
        }
        pos = nl + 1;
    }
    for (const bool only_private : {false, true}) {
        for (const process_memory::Region& r : process_memory::_walk_text(maps, only_private)) {
            check(r.size > 0, "a walked region without bytes");
            check((r.protect & process_memory::READABLE) != 0, "a walked region that cannot be read");
            check(r.base <= process_memory::USER_TOP, "a walked region above user space");
        }
    }
    for (const process::Module& m : process::_parse_modules(maps)) {
        check(!m.path.empty() && m.path.front() == '/', "a module that is not a file");
        check(
            m.path.size() >= m.name.size() && m.path.compare(m.path.size() - m.name.size(), m.name.size(), m.name) == 0,
            "a module name that is not the end of its path");
    }
    return 0;
}
