// config.json as the fuzzer writes it, through the settings resolution at
// start-up. The wallet id must never be lost: a readable id is used and the
// file left alone, a damaged file is copied away byte for byte before it is
// rewritten, a readable file keeps every key it held, and nothing temporary
// stays behind.
#include <QDir>

#include "client/api_client.h"
#include "common/user_paths.h"
#include "fuzz_sandbox.h"

using namespace fuzz_sandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray raw = bytes(data, size);
    reset_dir(user_paths::app_data_dir());
    write(user_paths::config_file(), raw);

    const api_client::Resolved resolved = api_client::_secrets(path(QStringLiteral("no-dev-settings.json")));
    const auto id = resolved.settings.find("user_id");
    check(id != resolved.settings.end() && id->is_string() && !id->get_ref<const std::string&>().empty(),
          "the resolution answers without a wallet id");
    const std::string wallet = id->get<std::string>();

    const std::optional<ojson> parsed = json_file::parse_object(raw);
    const std::optional<QByteArray> after = read(user_paths::config_file());
    check(after.has_value(), "config.json is gone after the resolution");
    const auto stored = parsed ? parsed->find("user_id") : ojson::const_iterator();
    if (parsed && stored != parsed->end() && stored->is_string() && !stored->get_ref<const std::string&>().empty()) {
        check(*after == raw, "a readable config.json with a wallet id was rewritten", raw);
        check(wallet == stored->get<std::string>(), "the stored wallet id was not used", raw);
    } else {
        if (!parsed || parsed->empty()) {
            if (!raw.isEmpty()) {
                check(read(user_paths::corrupt_copy_file()) == raw,
                      "a damaged config.json was replaced without a byte-for-byte copy", raw);
            }
        } else {
            const std::optional<ojson> now = json_file::parse_object(*after);
            check(now.has_value(), "the rewritten config.json is not an object", *after);
            for (const auto& [key, value] : parsed->items()) {
                check(key == "user_id" || (now->contains(key) && (*now)[key] == value),
                      "a key of config.json was lost in the rewrite", raw);
            }
        }
        if (const auto salvaged = api_client::_salvage_user_id_text(json_file::decode_utf8_lossy(raw))) {
            check(wallet == *salvaged, "an id in the damaged file was not salvaged", raw);
        }
        check(api_client::_is_wallet_id(wallet), "a salvaged or minted wallet id has not the wallet form", raw);
    }
    const QStringList left = QDir(user_paths::app_data_dir()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : left) {
        check(name == QLatin1String("config.json") || name == QLatin1String("config.json.corrupt"),
              "a temporary file stayed beside config.json", name.toUtf8());
    }
    return 0;
}
