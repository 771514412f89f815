// The bridge file of the game-side plug-in ("idx:<n>") as the fuzzer writes
// it, read while fresh.
#include <QDateTime>
#include <QFileInfo>

#include "client/api_client.h"
#include "common/user_paths.h"
#include "fuzz_sandbox.h"

using namespace fuzz_sandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray raw = bytes(data, size);
    write(user_paths::bridge_file(), raw);
    const QDateTime now = QFileInfo(user_paths::bridge_file()).lastModified().addMSecs(500);
    if (api_client::_bridge_index(user_paths::bridge_file(), now)) {
        check(raw.size() <= api_client::_BRIDGE_MAX_BYTES, "a bridge file above the size limit was taken", raw);
        check(raw.contains("idx:"), "a row index from a file without \"idx:\"", raw);
    }
    return 0;
}
