#pragma once
// The Wine prefix a Windows game runs in on Linux: where it is, the user
// folder inside it, its drive letters, and the values of its user.reg.
// Plain C++ with UTF-8 paths.
#include <optional>
#include <string>
#include <string_view>

namespace wine_prefix {

// The prefix: WINEPREFIX when set (nothing when that folder is missing);
// else the prefix of the running game (its WINEPREFIX, or
// STEAM_COMPAT_DATA_PATH/pfx); else a Proton prefix under a Steam library
// that holds a Sports Interactive folder; else ~/.wine when it exists.
std::optional<std::string> prefix_dir();

// drive_c/users/steamuser (Proton) or drive_c/users/<user name> (Wine),
// whichever exists.
std::optional<std::string> user_dir(const std::string& prefix);

// A Windows path ("C:\users\x", "z:\home\x") as a Unix path through the
// prefix's dosdevices links; a path that is already a Unix path (starting
// with "/") is returned as it is. Nothing when the drive is not mapped.
std::optional<std::string> to_unix(const std::string& prefix, std::string_view path);

// A Unix path inside the prefix's drive_c in Windows form ("C:\users\x");
// other paths through the z: drive. Used for the variables Wine sets.
std::string to_windows(const std::string& prefix, const std::string& unix_path);

struct RegValue {
    std::optional<std::string> value;  // the string value, UTF-8
    bool expand = false;               // REG_EXPAND_SZ: holds %NAME% references
    std::optional<std::string> error;  // the file exists but cannot be read
};

// A string value of user.reg. `key` is relative to HKEY_CURRENT_USER with
// single backslashes; key and value names compare case-insensitively. A
// missing file, key or value gives an empty record.
RegValue user_reg_value(const std::string& prefix, std::string_view key, std::string_view name);

// The same lookup on the text of a registry file.
RegValue _reg_value_in(std::string_view text, std::string_view key, std::string_view name);

// The text of a quoted registry string without its escapes.
std::string _unescape(std::string_view quoted_body);

}  // namespace wine_prefix
