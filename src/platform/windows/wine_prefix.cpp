// On Windows the game runs on the system itself: there is no Wine prefix,
// and every question about one has no answer.
#include "platform/wine_prefix.h"

namespace wine_prefix {

PrefixChoice choose_prefix() {
    return {};
}

std::optional<std::string> prefix_dir() {
    return std::nullopt;
}

std::optional<std::string> user_dir(const std::string&) {
    return std::nullopt;
}

std::optional<std::string> to_unix(const std::string&, std::string_view) {
    return std::nullopt;
}

std::string to_windows(const std::string&, const std::string& unix_path) {
    return unix_path;
}

bool server_running(const std::string&) {
    return false;
}

std::vector<std::string> _server_dirs(const std::string&) {
    return {};
}

RegValue user_reg_value(const std::string&, std::string_view, std::string_view) {
    return {};
}

}  // namespace wine_prefix
