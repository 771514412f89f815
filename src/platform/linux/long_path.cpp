#include "platform/long_path.h"

namespace long_path {

// Linux has no longer form of a path: a path too long stays an error (and
// "\\?\" in front would only name a file in the current folder).
std::optional<std::string> retry_form(const std::string&, const std::error_code&) {
    return std::nullopt;
}

}  // namespace long_path
