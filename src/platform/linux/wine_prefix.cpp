// The Wine prefix on Linux: discovery from the environment, the running game
// and the usual Steam and Wine locations; drive letters through dosdevices;
// string values of user.reg as Wine writes them.
#include "platform/wine_prefix.h"

#include "platform/user_prefs.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/known_folders.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace wine_prefix {
namespace {

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::optional<std::string> slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

// WINEPREFIX or STEAM_COMPAT_DATA_PATH/pfx from a process's environment.
std::optional<std::string> prefix_of_process(int pid) {
    const auto env = slurp(fs::path("/proc") / std::to_string(pid) / "environ");
    if (!env) {
        return std::nullopt;
    }
    std::optional<std::string> wine, compat;
    for (size_t start = 0; start < env->size();) {
        size_t end = env->find('\0', start);
        if (end == std::string::npos) {
            end = env->size();
        }
        const std::string_view entry(env->data() + start, end - start);
        if (entry.starts_with("WINEPREFIX=") && entry.size() > 11) {
            wine = std::string(entry.substr(11));
        } else if (entry.starts_with("STEAM_COMPAT_DATA_PATH=") && entry.size() > 23) {
            compat = std::string(entry.substr(23));
        }
        start = end + 1;
    }
    if (wine && is_dir(*wine)) {
        return wine;
    }
    if (compat && is_dir(fs::path(*compat) / "pfx")) {
        return (fs::path(*compat) / "pfx").string();
    }
    return std::nullopt;
}

// The Steam library folders: the Steam roots and every "path" that their
// libraryfolders.vdf names.
// Steam's VDF files write a backslash as two.
std::string vdf_unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out.back() = s[++i];
        }
    }
    return out;
}

std::vector<fs::path> steam_libraries() {
    const fs::path home = known_folders::home_dir();
    std::vector<fs::path> roots = {home / ".steam/steam", home / ".local/share/Steam",
                                   home / ".var/app/com.valvesoftware.Steam/.local/share/Steam"};
    std::vector<fs::path> libs;
    auto add = [&](const fs::path& p) {
        std::error_code ec;
        const fs::path canon = fs::weakly_canonical(p, ec);
        const fs::path& key = ec ? p : canon;
        if (is_dir(key / "steamapps") && std::find(libs.begin(), libs.end(), key) == libs.end()) {
            libs.push_back(key);
        }
    };
    for (const fs::path& root : roots) {
        add(root);
        const auto vdf = slurp(root / "steamapps/libraryfolders.vdf");
        if (!vdf) {
            continue;
        }
        for (size_t at = vdf->find("\"path\""); at != std::string::npos; at = vdf->find("\"path\"", at + 6)) {
            const size_t open = vdf->find('"', at + 6);
            const size_t close = open == std::string::npos ? open : vdf->find('"', open + 1);
            if (close != std::string::npos) {
                add(vdf_unescape(std::string_view(*vdf).substr(open + 1, close - open - 1)));
            }
        }
    }
    return libs;
}

bool hosts_the_game(const fs::path& prefix) {
    const auto user = user_dir(prefix.string());
    return user && (is_dir(fs::path(*user) / "Documents/Sports Interactive") ||
                    is_dir(fs::path(*user) / "AppData/Local/Sports Interactive"));
}

std::string user_name() {
    if (auto u = known_folders::env("USER")) {
        return *u;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr) {
        return pw->pw_name;
    }
    return {};
}

}  // namespace

std::optional<std::string> prefix_dir() {
    if (auto set = known_folders::env("WINEPREFIX")) {
        return is_dir(*set) ? set : std::nullopt;
    }
    for (int pid : process::pids_by_name({"fm.exe", "fm"})) {
        if (auto p = prefix_of_process(pid)) {
            return p;
        }
    }
    for (const fs::path& lib : steam_libraries()) {
        std::vector<fs::path> pfx;
        std::error_code ec;
        for (fs::directory_iterator it(lib / "steamapps/compatdata", ec), end; !ec && it != end; it.increment(ec)) {
            if (is_dir(it->path() / "pfx")) {
                pfx.push_back(it->path() / "pfx");
            }
        }
        std::sort(pfx.begin(), pfx.end());
        for (const fs::path& p : pfx) {
            if (hosts_the_game(p)) {
                return p.string();
            }
        }
    }
    const fs::path wine = fs::path(known_folders::home_dir()) / ".wine";
    if (is_dir(wine)) {
        return wine.string();
    }
    return std::nullopt;
}

std::optional<std::string> user_dir(const std::string& prefix) {
    const fs::path users = fs::path(prefix) / "drive_c/users";
    if (is_dir(users / "steamuser")) {
        return (users / "steamuser").string();
    }
    const std::string name = user_name();
    if (!name.empty() && is_dir(users / name)) {
        return (users / name).string();
    }
    return std::nullopt;
}

std::optional<std::string> to_unix(const std::string& prefix, std::string_view path) {
    if (path.starts_with("/")) {
        return std::string(path);
    }
    const fs::path dosdevices = fs::path(prefix) / "dosdevices";
    fs::path base;
    std::string_view rest;
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        const fs::path link = dosdevices / lower(path.substr(0, 2));
        std::error_code ec;
        fs::path target = fs::read_symlink(link, ec);
        if (ec) {
            // A drive folder rather than a link, or no dosdevices at all:
            // Wine's own defaults.
            if (is_dir(link)) {
                target = link;
            } else if (lower(path.substr(0, 2)) == "c:" && is_dir(fs::path(prefix) / "drive_c")) {
                target = fs::path(prefix) / "drive_c";
            } else {
                return std::nullopt;
            }
        }
        base = target.is_absolute() ? target : dosdevices / target;
        rest = path.substr(2);
    } else if (path.starts_with("\\\\") || path.starts_with("//")) {
        base = dosdevices / "unc";
        if (!is_dir(base)) {
            return std::nullopt;
        }
        rest = path.substr(1);
    } else {
        return std::nullopt;
    }
    std::string out = base.lexically_normal().string();
    for (char c : rest) {
        out += c == '\\' ? '/' : c;
    }
    return fs::path(out).lexically_normal().string();
}

std::string to_windows(const std::string& prefix, const std::string& unix_path) {
    const fs::path drive_c = (fs::path(prefix) / "drive_c").lexically_normal();
    const fs::path p = fs::path(unix_path).lexically_normal();
    const fs::path rel = p.lexically_relative(drive_c);
    std::string out;
    std::string tail;
    if (!rel.empty() && !rel.string().starts_with("..")) {
        out = "C:";
        tail = rel == "." ? std::string() : "/" + rel.string();
    } else {
        out = "Z:";
        tail = p.string();
    }
    for (char c : tail) {
        out += c == '/' ? '\\' : c;
    }
    return out == "C:" ? "C:\\" : out;
}

RegValue user_reg_value(const std::string& prefix, std::string_view key, std::string_view name) {
    const fs::path file = fs::path(prefix) / "user.reg";
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        return {};
    }
    const auto text = slurp(file);
    if (!text) {
        return {std::nullopt, "cannot read " + file.string()};
    }
    return _reg_value_in(*text, key, name);
}

}  // namespace wine_prefix
