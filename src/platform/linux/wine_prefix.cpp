// The Wine prefix on Linux: discovery from the environment, the running game
// and the usual Steam and Wine locations; drive letters through dosdevices;
// string values of user.reg as Wine writes them.
#include "platform/wine_prefix.h"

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
                add(_unescape(std::string_view(*vdf).substr(open + 1, close - open - 1)));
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

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16_to_utf8(const std::vector<char16_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    return out;
}

// The end of a quoted string that starts after `open` (the index of the
// character after the opening quote): the index of the closing quote.
size_t closing_quote(std::string_view s, size_t from) {
    for (size_t i = from; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
        } else if (s[i] == '"') {
            return i;
        }
    }
    return std::string_view::npos;
}

// hex(2): bytes "25,00,55,00,..." (UTF-16LE) to UTF-8 without the final NUL.
std::string hex_utf16(std::string_view hex) {
    std::vector<unsigned> bytes;
    unsigned cur = 0;
    int digits = 0;
    for (char c : hex) {
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                  : -1;
        if (v >= 0) {
            cur = cur * 16 + static_cast<unsigned>(v);
            ++digits;
        } else if (c == ',') {
            if (digits > 0) {
                bytes.push_back(cur & 0xFF);
            }
            cur = 0;
            digits = 0;
        }
    }
    if (digits > 0) {
        bytes.push_back(cur & 0xFF);
    }
    std::vector<char16_t> units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    while (!units.empty() && units.back() == 0) {
        units.pop_back();
    }
    return utf16_to_utf8(units);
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

std::string _unescape(std::string_view s) {
    std::vector<char16_t> units;
    std::string out;
    auto flush_units = [&] {
        out += utf16_to_utf8(units);
        units.clear();
    };
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '\\' || i + 1 == s.size()) {
            flush_units();
            out += c;
            continue;
        }
        const char e = s[++i];
        auto hexval = [](char h) {
            return std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
                   : (h >= 'a' && h <= 'f')                    ? h - 'a' + 10
                   : (h >= 'A' && h <= 'F')                    ? h - 'A' + 10
                                                               : -1;
        };
        if (e == 'x' && i + 1 < s.size() && hexval(s[i + 1]) >= 0) {
            unsigned v = 0;
            for (int n = 0; n < 4 && i + 1 < s.size() && hexval(s[i + 1]) >= 0; ++n) {
                v = v * 16 + static_cast<unsigned>(hexval(s[++i]));
            }
            units.push_back(static_cast<char16_t>(v));
            continue;
        }
        if (e >= '0' && e <= '7') {
            unsigned v = static_cast<unsigned>(e - '0');
            for (int n = 0; n < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++n) {
                v = v * 8 + static_cast<unsigned>(s[++i] - '0');
            }
            units.push_back(static_cast<char16_t>(v));
            continue;
        }
        flush_units();
        switch (e) {
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'e':
                out += '\x1b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            default:
                out += e;
                break;
        }
    }
    flush_units();
    return out;
}

RegValue _reg_value_in(std::string_view text, std::string_view key, std::string_view name) {
    const std::string want_key = lower(key);
    const std::string want_name = lower(name);
    bool in_key = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.starts_with("[")) {
            const size_t close = line.rfind(']');
            in_key = close != std::string_view::npos && lower(_unescape(line.substr(1, close - 1))) == want_key;
            continue;
        }
        if (!in_key || !line.starts_with("\"")) {
            continue;
        }
        const size_t name_end = closing_quote(line, 1);
        if (name_end == std::string_view::npos || name_end + 1 >= line.size() || line[name_end + 1] != '=') {
            continue;
        }
        if (lower(_unescape(line.substr(1, name_end - 1))) != want_name) {
            continue;
        }
        std::string_view data = line.substr(name_end + 2);
        RegValue out;
        if (data.starts_with("str(2):")) {
            out.expand = true;
            data.remove_prefix(7);
        }
        if (data.starts_with("\"")) {
            const size_t close = closing_quote(data, 1);
            if (close != std::string_view::npos) {
                out.value = _unescape(data.substr(1, close - 1));
            }
            return out;
        }
        if (data.starts_with("hex(2):")) {
            // Long binary values continue on the next lines after a backslash.
            std::string hex(data.substr(7));
            while (!hex.empty() && hex.back() == '\\' && pos < text.size()) {
                hex.pop_back();
                size_t next = text.find('\n', pos);
                if (next == std::string_view::npos) {
                    next = text.size();
                }
                hex += std::string(text.substr(pos, next - pos));
                pos = next + 1;
            }
            out.expand = true;
            out.value = hex_utf16(hex);
            return out;
        }
        return out;  // a value of another type: no string
    }
    return {};
}

RegValue user_reg_value(const std::string& prefix, std::string_view key, std::string_view name) {
    const fs::path file = fs::path(prefix) / "user.reg";
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        return {};
    }
    const auto text = slurp(file);
    if (!text) {
        return {std::nullopt, false, "cannot read " + file.string()};
    }
    return _reg_value_in(*text, key, name);
}

}  // namespace wine_prefix
