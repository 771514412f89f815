#include "platform/narrow_path.h"

#include <windows.h>

#include "wide_text.h"

namespace narrow_path {
namespace {

// `wide` in the ANSI code page, when every character has its own spelling
// there (no best-fit stand-ins such as "?" or a letter without its accent).
std::optional<std::string> ansi(const std::wstring& wide) {
    BOOL lossy = FALSE;
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) {
        return std::nullopt;
    }
    std::string out(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), n, nullptr, &lossy) != n ||
        lossy) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<std::string> of(const std::string& utf8) {
    if (utf8.empty()) {
        return utf8;
    }
    const std::wstring wide = wide_text::from_utf8(utf8);
    if (auto direct = ansi(wide)) {
        return direct;
    }
    const DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (n == 0) {
        return std::nullopt;
    }
    std::wstring short_form(n, L'\0');
    const DWORD got = GetShortPathNameW(wide.c_str(), short_form.data(), n);
    if (got == 0 || got >= n) {
        return std::nullopt;
    }
    short_form.resize(got);
    return ansi(short_form);
}

}  // namespace narrow_path
