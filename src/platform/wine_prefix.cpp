// A string value of a Wine registry file, read the same on every system.
#include <algorithm>
#include <cctype>

#include "platform/user_prefs.h"
#include "platform/wine_prefix.h"

namespace wine_prefix {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

RegValue _reg_value_in(std::string_view text, std::string_view key, std::string_view name) {
    const auto values = user_prefs::_parse_key(std::string(text), std::string(key));
    if (!values) {
        return {};
    }
    const std::string want = lower(name);
    for (const user_prefs::Value& v : *values) {
        if (lower(v.name) == want) {
            RegValue out;
            if (const auto* text_value = std::get_if<std::string>(&v.data)) {
                out.value = *text_value;
            }
            return out;  // a value of another type: no string
        }
    }
    return {};
}

}  // namespace wine_prefix
