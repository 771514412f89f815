// The game's user_data_location.xml as the fuzzer writes it: parsed (with the
// text search as the fallback), its path normalised and mapped to a path of
// this system.
#include "fuzz_sandbox.h"
#include "install/fm_paths.h"

using namespace fuzz_sandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString file = path(QStringLiteral("user_data_location.xml"));
    write(file, bytes(data, size));
    const fm_paths::UserDataLocation loc = fm_paths::_read_user_data_location(file);
    if (loc.path) {
        check(!loc.path->isEmpty(), "an empty data folder path was taken");
        check(loc.raw.has_value(), "a path without the text the game wrote");
        fm_paths::_native_path(*loc.path);
    }
    return 0;
}
