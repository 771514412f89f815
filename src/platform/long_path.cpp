#include "platform/long_path.h"

#include <algorithm>

namespace long_path {

std::string _extended(const std::string& absolute) {
    if (absolute.starts_with("\\\\?\\")) {
        return absolute;
    }
    std::string p = absolute;
    std::replace(p.begin(), p.end(), '/', '\\');
    if (p.starts_with("\\\\")) {
        return "\\\\?\\UNC\\" + p.substr(2);
    }
    return "\\\\?\\" + p;
}

bool _is_length_error(const std::error_code& ec) {
    if (ec.category() == std::system_category() && (ec.value() == 3 || ec.value() == 206)) {
        return true;
    }
    return ec == std::errc::filename_too_long ||
           (ec.category() == std::generic_category() && (ec.value() == 36 || ec.value() == 63));
}

}  // namespace long_path
