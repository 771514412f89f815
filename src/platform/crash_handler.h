#pragma once
// The native crash report: on a fatal fault the kind of fault and the call
// stack of every thread of the process are appended to a crash log.
#include <string>

namespace crash_handler {

// Opens `path` for appending and installs the fatal-fault handlers. Returns
// false, installing nothing, when the file cannot be opened.
bool install(const std::string& path);

// The calling thread's call stack, one frame a line, innermost first, without
// the frames of this function and the `skip` frames above it.
std::string current_stack(int skip = 0);

// The readable name of a compiler-encoded type name (std::type_info::name()).
std::string demangle(const char* name);

}  // namespace crash_handler
