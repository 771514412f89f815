#pragma once
// Paths beyond the system's ordinary length limit. Windows refuses a path of
// MAX_PATH (260) characters or more unless it is given in its extended-length
// form; other systems have no such limit to lift, and no such form.
#include <optional>
#include <string>
#include <system_error>

namespace long_path {

// The extended-length form of an absolute Windows path (UTF-8): a path that
// already begins with "\\?\" stays as it is; "\\server\share\..." becomes
// "\\?\UNC\server\share\..."; any other path gets "\\?\" in front. Forward
// slashes become backslashes, the only separator that form knows.
std::string _extended(const std::string& absolute);

// Whether `ec` is the system's rejection of a path for its length: Windows
// error 3 (ERROR_PATH_NOT_FOUND) or 206 (ERROR_FILENAME_EXCED_RANGE), or the
// error number 36 or 63 (ENAMETOOLONG).
bool _is_length_error(const std::error_code& ec);

// The path to retry once an operation on the absolute `path` failed with
// `ec`: its extended-length form where this system has one and rejected the
// path for its length; nothing otherwise.
std::optional<std::string> retry_form(const std::string& path, const std::error_code& ec);

}  // namespace long_path
