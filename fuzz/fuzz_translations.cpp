// translations.json as the fuzzer writes it: loaded as the language tables,
// then every text looked up and filled with placeholder values that are
// themselves texts of the file (braces, unknown names, lone braces).
#include "fuzz_sandbox.h"
#include "i18n/i18n.h"

using namespace fuzz_sandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString file = path(QStringLiteral("translations.json"));
    write(file, bytes(data, size));
    QString warning;
    i18n::Tables tables = i18n::_load_tables({file}, &warning);
    check(tables.isEmpty() || warning.isEmpty(), "tables were loaded together with a warning");

    // Placeholder values: the first texts of the file under their own keys.
    i18n::Values values;
    for (auto t = tables.cbegin(); t != tables.cend() && values.size() < 8; ++t) {
        for (auto it = t->cbegin(); it != t->cend() && values.size() < 8; ++it) {
            values.insert(it.key(), it.value());
        }
    }
    values.insert(QStringLiteral("name"), QStringLiteral("{name}"));
    i18n::_install_tables(tables);
    int looked_up = 0;
    for (auto t = tables.cbegin(); t != tables.cend() && looked_up < 64; ++t) {
        for (auto it = t->cbegin(); it != t->cend() && looked_up < 64; ++it, ++looked_up) {
            const QString filled = i18n::_tr_in(t.key(), it.key(), values);
            if (!it.value().contains(QLatin1Char('{')) && !it.value().contains(QLatin1Char('}'))) {
                check(filled == it.value(), "a text without placeholders changed when filled", it.value().toUtf8());
            }
            i18n::_tr_in(t.key(), it.key());
            i18n::_fill(it.key(), values);
        }
    }
    // A key of the built-in table in a fuzzed language, and a missing key.
    i18n::_tr_in(QStringLiteral("de"), QStringLiteral("status_ready"), values);
    check(i18n::_tr_in(QStringLiteral("xx"), QStringLiteral("no such key \x01")) == QStringLiteral("no such key \x01"),
          "a missing key does not answer itself");
    return 0;
}
