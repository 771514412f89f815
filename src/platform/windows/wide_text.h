#pragma once
// The Windows backend's text at the system boundary: the platform layer
// speaks UTF-8, the wide Windows API UTF-16; and the system's own words for
// an error code.
#include <cstdint>
#include <string>
#include <string_view>

namespace wide_text {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring from_utf8(std::string_view text);
std::string to_utf8(std::wstring_view text);

// The system's message for a Win32 error code, without the trailing line
// end ("Access is denied."), or "error <code>" when it has none.
std::string error_text(std::uint32_t code);

}  // namespace wide_text
