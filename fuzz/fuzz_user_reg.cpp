// A Wine user.reg as the fuzzer writes it: the game's key read, a string
// value of the shell folders read, and a DWORD written. The write must keep
// every byte outside the value it writes and read back as written, with the
// key's other values unchanged.
#include <algorithm>
#include <string>

#include "fuzz_sandbox.h"
#include "platform/user_prefs.h"
#include "platform/wine_prefix.h"

using namespace fuzz_sandbox;

namespace {

const std::string KEY = "Software\\Sports Interactive\\Football Manager 26";
const char* const NAMES[] = {"ShowDatabaseIDs_h4117418045", "UseRegeneratedImages_h2814629866", "", "A\"b\\c"};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool starts_with(const std::string& text, const std::string& part) {
    return text.size() >= part.size() && text.compare(0, part.size(), part) == 0;
}

bool ends_with(const std::string& text, const std::string& part) {
    return text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
}

// `after` is `before` with one span replaced by the written line (and the
// line end it may have to add before it).
bool only_line_spliced(const std::string& before, const std::string& after, const std::string& line) {
    for (size_t k = after.find(line); k != std::string::npos; k = after.find(line, k + 1)) {
        std::string head = after.substr(0, k);
        const std::string tail = after.substr(k + line.size());
        for (int added = 0; added < 2; ++added) {
            if (starts_with(before, head) && ends_with(before, tail) && head.size() + tail.size() <= before.size()) {
                return true;
            }
            if (ends_with(head, "\r\n")) {
                head.resize(head.size() - 2);
            } else if (ends_with(head, "\n")) {
                head.resize(head.size() - 1);
            } else {
                break;
            }
        }
    }
    return false;
}

bool same_data(const user_prefs::Data& a, const user_prefs::Data& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* x = std::get_if<user_prefs::Binary>(&a)) {
        const auto& y = std::get<user_prefs::Binary>(b);
        return x->type == y.type && x->bytes == y.bytes;
    }
    if (const auto* x = std::get_if<std::string>(&a)) {
        return *x == std::get<std::string>(b);
    }
    return std::get<std::uint64_t>(a) == std::get<std::uint64_t>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string name = NAMES[data[0] % 4];
    const std::uint32_t value = 0x01000000u | data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    wine_prefix::_reg_value_in(text, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                               "Personal");
    const auto values = user_prefs::_parse_key(text, KEY);
    const auto written = user_prefs::_with_dword(text, KEY, name, value);
    check(!written || values, "a key that cannot be read was written", QByteArray::fromStdString(text));
    if (!written) {
        return 0;
    }
    const QByteArray detail = QByteArray::fromStdString(text + "\n---- after:\n" + *written);
    const auto again = user_prefs::_parse_key(*written, KEY);
    check(again.has_value(), "the key is gone after the write", detail);
    // The first value of the name is the one written (a key that names a
    // value twice is not Wine's; the later ones stay as they were).
    bool found = false;
    for (const user_prefs::Value& v : *again) {
        if (lower(v.name) == lower(name)) {
            const auto* n = std::get_if<std::uint64_t>(&v.data);
            check(n != nullptr && *n == value, "the written value does not read back as written", detail);
            found = true;
            break;
        }
    }
    check(found, "the written value is not in the key", detail);
    bool first = true;
    for (const user_prefs::Value& v : *values) {
        if (lower(v.name) == lower(name) && first) {
            first = false;
            continue;
        }
        const bool kept = std::any_of(again->begin(), again->end(), [&](const user_prefs::Value& w) {
            return w.name == v.name && same_data(w.data, v.data);
        });
        check(kept, "another value of the key changed in the write", detail);
    }
    char data_text[32];
    std::snprintf(data_text, sizeof data_text, "=dword:%08x", static_cast<unsigned>(value));
    std::string escaped;
    for (const char c : name) {
        if (c == '"' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    const std::string line = "\"" + escaped + "\"" + data_text;
    check(only_line_spliced(text, *written, line + "\n") || only_line_spliced(text, *written, line + "\r\n"),
          "the write changed bytes outside the value it wrote", detail);
    return 0;
}
