// Linux answers for the known folders: the environment, /proc/self/exe and
// the Wine prefix the game runs in.
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/wine_prefix.h"

namespace known_folders {

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        return std::nullopt;
    }
    return std::string(v);
}

std::string home_dir() {
    if (auto h = env("HOME")) {
        return *h;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/";
}

std::string config_home() {
    if (auto x = env("XDG_CONFIG_HOME")) {
        return *x;
    }
    return home_dir() + "/.config";
}

std::string program_dir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::filesystem::current_path(ec).string();
    }
    return exe.parent_path().string();
}

// The Windows folders of the game's user are served by its Wine prefix.
namespace {

// %NAME% references as Wine's environment of the game would expand them:
// the user's folders inside the prefix, else this process's environment;
// unknown names stay as written.
std::string expand_wine_vars(const std::string& prefix, const std::string& user, const std::string& text) {
    auto value_of = [&](std::string name) -> std::optional<std::string> {
        for (char& c : name) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        const std::string win_user = wine_prefix::to_windows(prefix, user);
        if (name == "USERPROFILE") {
            return win_user;
        }
        if (name == "HOMEDRIVE" || name == "SYSTEMDRIVE") {
            return std::string("C:");
        }
        if (name == "HOMEPATH") {
            return win_user.size() > 2 ? win_user.substr(2) : std::string("\\");
        }
        if (name == "SYSTEMROOT" || name == "WINDIR") {
            return std::string("C:\\windows");
        }
        if (name == "APPDATA") {
            return win_user + "\\AppData\\Roaming";
        }
        if (name == "LOCALAPPDATA") {
            return win_user + "\\AppData\\Local";
        }
        return env(name.c_str());
    };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t close = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
        if (close != std::string::npos && close > i + 1) {
            if (auto v = value_of(text.substr(i + 1, close - i - 1))) {
                out += *v;
                i = close + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

bool is_absolute_any(const std::string& p) {
    const bool drive =
        p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && (p[2] == '\\' || p[2] == '/');
    return drive || p.starts_with("\\\\") || p.starts_with("/");
}

}  // namespace

FolderAnswer documents_known_folder() {
    const auto prefix = wine_prefix::prefix_dir();
    if (!prefix) {
        return {std::nullopt, "SHGetKnownFolderPath failed (no Wine prefix found)"};
    }
    const auto user = wine_prefix::user_dir(*prefix);
    if (!user) {
        return {std::nullopt, "SHGetKnownFolderPath returned empty"};
    }
    return {*user + "/Documents", std::nullopt};
}

FolderAnswer documents_shell_folder() {
    const auto prefix = wine_prefix::prefix_dir();
    if (!prefix) {
        return {};
    }
    const std::string user = wine_prefix::user_dir(*prefix).value_or(*prefix + "/drive_c/users/steamuser");
    for (const char* key : {"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                            "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"}) {
        const wine_prefix::RegValue v = wine_prefix::user_reg_value(*prefix, key, "Personal");
        if (v.error) {
            return {std::nullopt, "registry Documents lookup failed (" + *v.error + ")"};
        }
        if (!v.value) {
            continue;
        }
        const std::string expanded = expand_wine_vars(*prefix, user, *v.value);
        if (expanded.empty() || !is_absolute_any(expanded)) {
            continue;
        }
        if (auto unix_path = wine_prefix::to_unix(*prefix, expanded)) {
            return {*unix_path, std::nullopt};
        }
    }
    return {};
}

std::optional<std::string> compat_root() {
    return wine_prefix::prefix_dir();
}

std::vector<std::string> user_folder_notes() {
    return wine_prefix::choose_prefix().notes;
}

std::string local_appdata() {
    if (auto v = env("LOCALAPPDATA")) {
        return *v;
    }
    if (const auto prefix = wine_prefix::prefix_dir()) {
        if (const auto user = wine_prefix::user_dir(*prefix)) {
            return *user + "/AppData/Local";
        }
    }
    return {};
}

std::optional<std::string> native_path(const std::string& windows_path) {
    const bool drive =
        windows_path.size() >= 2 && std::isalpha(static_cast<unsigned char>(windows_path[0])) && windows_path[1] == ':';
    const bool unc = windows_path.starts_with("\\\\");
    if (drive || unc) {
        const auto prefix = wine_prefix::prefix_dir();
        return prefix ? wine_prefix::to_unix(*prefix, windows_path) : std::nullopt;
    }
    // A Unix path the normalisation turned into Windows form.
    std::string out = windows_path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

}  // namespace known_folders
