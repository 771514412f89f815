#include "platform/long_path.h"

namespace long_path {

std::optional<std::string> retry_form(const std::string& path, const std::error_code& ec) {
    if (!_is_length_error(ec) || path.starts_with("\\\\?\\")) {
        return std::nullopt;
    }
    return _extended(path);
}

}  // namespace long_path
