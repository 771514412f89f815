// Recognised text of the game's profile header through the uid parser and
// the name confirmation. The input is the person's name from memory (the
// first line) and the recognised text (the rest).
#include "fuzz_sandbox.h"
#include "game/fm26_live.h"

using namespace fuzz_sandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [name, text] = split(bytes(data, size), '\n');
    const QString ocr = QString::fromUtf8(text);
    if (const auto uid = fm26_live::_parse_uid(ocr)) {
        check(*uid >= 1 && *uid <= fm26_live::_UID_HI, "a uid outside the accepted range", text);
    }
    fm26_live::_name_matches(QString::fromUtf8(name), ocr);
    fm26_live::_fold(ocr);
    return 0;
}
