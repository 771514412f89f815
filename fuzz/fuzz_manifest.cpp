// The manifest of installed tokens (installed.json) as the fuzzer writes it:
// read for the owned tokens, then extended by an install. A manifest that is
// not JSON is kept as it is; an extended one keeps every token it held.
#include "common/json_file.h"
#include "common/user_paths.h"
#include "fuzz_sandbox.h"
#include "install/fm_installer.h"

using namespace fuzz_sandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray raw = bytes(data, size);
    reset_dir(user_paths::app_data_dir());
    write(user_paths::manifest_file(), raw);
    const QSet<QString> tokens = fm_installer::_manifest_tokens();

    fm_installer::_record_manifest_tokens(path(QStringLiteral("graphics/faces/pack/config.xml")),
                                          {QStringLiteral("2000000001"), QStringLiteral("r-2000000001")});
    const QByteArray after = *read(user_paths::manifest_file());
    const ojson value = ojson::parse(json_file::decode_utf8_lossy(raw), nullptr, false);
    if (value.is_discarded()) {
        check(after == raw, "a damaged manifest was rewritten", raw);
        return 0;
    }
    const QSet<QString> now = fm_installer::_manifest_tokens();
    for (const QString& t : tokens) {
        check(now.contains(t), "extending the manifest lost a token", raw);
    }
    check(now.contains(QStringLiteral("2000000001")) && now.contains(QStringLiteral("r-2000000001")),
          "the manifest lacks the tokens just installed", after);
    return 0;
}
