// A process's short name (the first line, text as /proc gives it) and raw
// command line (the rest, NUL-separated words) through the executable name
// the game is found by.
#include <string>

#include "fuzz_sandbox.h"
#include "platform/process.h"

using namespace fuzz_sandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nl = input.find('\n');
    std::string_view comm = nl == std::string_view::npos ? input : input.substr(0, nl);
    comm = comm.substr(0, comm.find('\0'));
    const std::string_view cmdline = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
    const std::string name = process::_executable_name(cmdline, comm);
    // The short name is the kernel's and may hold a "/" ("kworker/0:1").
    check(name == comm || (name.find('/') == std::string::npos && name.find('\\') == std::string::npos),
          "the executable name is not a base name", QByteArray::fromStdString(name));
    check(name.find('\0') == std::string::npos, "the executable name holds a NUL");
    return 0;
}
