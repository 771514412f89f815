// The user's confirmed data folder (fm_target.json) as the fuzzer writes it:
// taken only when it names an existing absolute folder, and never changed by
// reading it.
#include <QDir>
#include <QFileInfo>

#include "common/user_paths.h"
#include "fuzz_sandbox.h"
#include "install/fm_paths.h"

using namespace fuzz_sandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray raw = bytes(data, size);
    write(user_paths::override_file(), raw);
    if (const auto dir = fm_paths::load_override()) {
        check(QDir::isAbsolutePath(*dir) && QFileInfo(*dir).isDir(), "the override names no existing folder", raw);
    }
    check(read(user_paths::override_file()) == raw, "reading the override changed it", raw);
    return 0;
}
