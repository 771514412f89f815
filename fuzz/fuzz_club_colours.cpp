// The club colour table and the lookup by name. The input is a name (the
// first line) and a table (the rest): the name is looked up in the shipped
// table and in the fuzzed one, and the pruned fuzzy search must agree with
// the full one on every key.
#include "fuzz_sandbox.h"
#include "prompt/club_db.h"

using namespace fuzz_sandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [name_bytes, table_bytes] = split(bytes(data, size), '\n');
    const QString name = QString::fromUtf8(name_bytes);

    club_db::colours_for(name);
    club_db::_strip_affiliate(name);
    club_db::_hex_word(name);

    const ojson table = ojson::parse(json_file::decode_utf8_lossy(table_bytes), nullptr, false);
    if (table.is_discarded()) {
        return 0;
    }
    const club_db::ClubIndex index = club_db::ClubIndex::from_json(table);
    if (const auto found = index.colours_for(name)) {
        check(!found->matched.isEmpty(), "a match without the name of the club found", name_bytes);
    }
    const std::string key = club_db::_norm(name);
    check(index._fuzzy_best(key, true) == index._fuzzy_best(key, false),
          "the pruned fuzzy search answers differently from the full one", name_bytes);
    return 0;
}
