#pragma once
// Where the operating system keeps the folders the system needs: the
// per-user bases, the folder of the running program, and the folders of the
// Windows user the game runs as (on Linux, the user of its Wine prefix).
#include <optional>
#include <string>
#include <vector>

namespace known_folders {

// The value of an environment variable, empty when unset or empty.
std::optional<std::string> env(const char* name);

// The user's home folder (HOME, else the password database).
std::string home_dir();

// The per-user configuration base: XDG_CONFIG_HOME, else ~/.config.
std::string config_home();

// The folder that holds the running program's executable.
std::string program_dir();

// A folder asked of the system, or the reason there is none.
struct FolderAnswer {
    std::optional<std::string> path;
    std::optional<std::string> warning;
};

// The Documents known folder of the game's user, which honours a redirected
// or synchronised Documents. On Linux the Wine prefix's user Documents.
FolderAnswer documents_known_folder();

// The `Personal` value of the user's shell folders (User Shell Folders, then
// Shell Folders), expanded, absolute and as a path of this system; nothing
// without a warning when neither key holds a usable value.
FolderAnswer documents_shell_folder();

// How the game's user folders were found where that was a choice (on Linux:
// which Wine prefix was taken and why, and what was passed over).
std::vector<std::string> user_folder_notes();

// The root of the Windows system the game runs in when a compatibility layer
// provides it (on Linux the Wine prefix); nothing where it runs natively.
std::optional<std::string> compat_root();

// The local application data folder: LOCALAPPDATA when set; on Linux else
// the Wine prefix's AppData/Local. Empty when unknown.
std::string local_appdata();

// A path the game wrote (Windows form, normalised) as a path of this system:
// under Wine its drive letter is mapped through the prefix; a path that is
// already one of this system stays. Nothing when its drive is unknown.
std::optional<std::string> native_path(const std::string& windows_path);

}  // namespace known_folders
