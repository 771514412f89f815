#pragma once
// The Wine prefix a Windows game runs in on Linux: where it is, the user
// folder inside it, its drive letters, and the values of its user.reg.
// Plain C++ with UTF-8 paths.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wine_prefix {

// The prefix and, in `notes`, which one was taken and why (and what was
// passed over: a damaged Steam file, a prefix of another edition).
struct PrefixChoice {
    std::optional<std::string> path;
    std::vector<std::string> notes;
};

// WINEPREFIX when set (nothing when that folder is missing); else the prefix
// of the running game (its WINEPREFIX, or STEAM_COMPAT_DATA_PATH/pfx); else
// the Proton prefix Steam made for the app whose manifest installs
// "Football Manager 26", in any Steam library; else the Proton prefix whose
// user folders hold Sports Interactive/Football Manager 26, before one that
// holds only another edition's folder; else ~/.wine when it exists.
PrefixChoice choose_prefix();
std::optional<std::string> prefix_dir();

// Whether a wineserver serves the prefix now. A running server keeps the
// prefix's registry in memory and writes user.reg when it exits, so an edit
// of the file made meanwhile is lost. It holds a lock on the file "lock" of
// its server folder, "server-<device>-<inode>" of the prefix folder in hex,
// below /tmp/.wine-<uid> (or, with Debian's Wine, below the temporary folder
// the prefix's "wineserver" file names).
bool server_running(const std::string& prefix);

// The server folders a wineserver of the prefix may use, existing or not.
std::vector<std::string> _server_dirs(const std::string& prefix);

// A Steam key-value file (libraryfolders.vdf, appmanifest_*.acf): every
// value with the path of keys above it, joined by "/", in file order. A
// damaged file keeps what was read before the damage and says what it was.
struct Vdf {
    std::vector<std::pair<std::string, std::string>> values;
    std::optional<std::string> error;
};
Vdf _parse_vdf(std::string_view text);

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
    std::optional<std::string> error;  // the file exists but cannot be read
};

// A string value of user.reg. `key` is relative to HKEY_CURRENT_USER with
// single backslashes; key and value names compare case-insensitively. A
// missing file, key or value gives an empty record.
RegValue user_reg_value(const std::string& prefix, std::string_view key, std::string_view name);

// The same lookup on the text of a registry file.
RegValue _reg_value_in(std::string_view text, std::string_view key, std::string_view name);

}  // namespace wine_prefix
