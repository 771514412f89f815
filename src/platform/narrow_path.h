#pragma once
// Paths for libraries that open files through the C library's narrow
// functions (fopen), as Tesseract does with its language data. Linux takes
// the UTF-8 bytes as they are; Windows reads a narrow path in the system's
// ANSI code page, which cannot spell every folder name.
#include <optional>
#include <string>

namespace narrow_path {

// The form of the existing path `utf8` that fopen opens on this system:
// on Windows the path in the ANSI code page, else its short (8.3) form in
// it; nothing when neither spells it.
std::optional<std::string> of(const std::string& utf8);

}  // namespace narrow_path
