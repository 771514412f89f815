// customization.json as the fuzzer writes it: read as the profile (a broken
// file is left for the user to repair), then resolved into both portrait
// records for the blanket block and for every person block it names.
#include <QByteArray>

#include "common/errors.h"
#include "fuzz_sandbox.h"
#include "prompt/customization.h"

using namespace fuzz_sandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray raw = bytes(data, size);
    const QString file = path(QStringLiteral("customization.json"));
    write(file, raw);
    ojson config;
    try {
        config = customization::load_config(file);
    } catch (const OperationError&) {
        return 0;
    }
    check(read(file) == raw, "reading the profile changed the file", raw);
    if (config.empty()) {
        return 0;  // an empty profile means the profile file of the user
    }
    std::vector<qint64> uids = {0, 2000000001};
    if (config.is_object()) {
        for (const auto& [key, value] : config.items()) {
            bool ok = false;
            const qint64 uid = QString::fromStdString(key).toLongLong(&ok);
            if (ok && uids.size() < 6) {
                uids.push_back(uid);
            }
        }
    }
    for (const qint64 uid : uids) {
        try {
            customization::resolve(uid, std::nullopt, config);
            Demographics base;
            base.name = QStringLiteral("Kai Havertz");
            customization::resolve(uid, base, config);
        } catch (const OperationError&) {
        }
    }
    return 0;
}
