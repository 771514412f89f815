// What the crash report shares on every system built with GCC's runtime.
#include <cxxabi.h>

#include <cstdlib>

#include "platform/crash_handler.h"

namespace crash_handler {

std::string demangle(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = (status == 0 && readable != nullptr) ? readable : name;
    std::free(readable);
    return out;
}

}  // namespace crash_handler
