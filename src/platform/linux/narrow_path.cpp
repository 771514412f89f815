#include "platform/narrow_path.h"

namespace narrow_path {

std::optional<std::string> of(const std::string& utf8) {
    return utf8;  // the C library takes the bytes of the name
}

}  // namespace narrow_path
