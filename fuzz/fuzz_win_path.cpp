// A Windows path as the game or the registry writes it (quotes, environment
// references, UNC roots, dot segments) through the normalisation and the
// mapping to a path of this system.
#include "fuzz_sandbox.h"
#include "install/fm_paths.h"

using namespace fuzz_sandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString raw = QString::fromUtf8(bytes(data, size));
    if (const auto normal = fm_paths::_normalize_win_path(raw)) {
        check(!normal->isEmpty(), "an empty path counted as a path", raw.toUtf8());
        fm_paths::_native_path(*normal);
    }
    return 0;
}
