#pragma once
// Paths between Qt and the standard library. A std::filesystem::path made
// from a narrow string takes it in the system's code page, which on Windows
// is not UTF-8: every crossing goes through UTF-8 explicitly, so a user
// folder with any characters reaches the file system unchanged.
#include <QString>
#include <filesystem>

namespace std_path {

std::filesystem::path of(const QString& path);
// In Qt's form, with "/" between the parts on every system.
QString text(const std::filesystem::path& path);

}  // namespace std_path
