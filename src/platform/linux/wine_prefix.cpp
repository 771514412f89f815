// The Wine prefix on Linux: discovery from the environment, the running game
// and the usual Steam and Wine locations; drive letters through dosdevices;
// string values of user.reg as Wine writes them.
#include "platform/wine_prefix.h"

#include "platform/user_prefs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/known_folders.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace wine_prefix {
namespace {

// The error_code overload makes a missing path or one that may not be looked at come back as false
// instead of throwing. Links are followed, so a link to a folder counts as a folder.
bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Each byte goes through unsigned char because std::tolower is undefined for negative values,
// which plain char can hold for non-ASCII bytes.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// An empty file gives an empty string and a file that cannot be opened gives nothing, so callers
// can tell the two apart. Reading goes on to end of file without asking for the size first, which
// the files under /proc need because they report a size of zero.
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
    // The entries of environ are separated by NUL bytes. A last entry without one runs to the end
    // of the text, and start then moves past the size, which ends the loop.
    for (size_t start = 0; start < env->size();) {
        size_t end = env->find('\0', start);
        if (end == std::string::npos) {
            end = env->size();
        }
        const std::string_view entry(env->data() + start, end - start);
        // 11 and 23 are the lengths of the two names with their equals signs; demanding more than
        // that passes over a variable that is set but empty.
        if (entry.starts_with("WINEPREFIX=") && entry.size() > 11) {
            wine = std::string(entry.substr(11));
        } else if (entry.starts_with("STEAM_COMPAT_DATA_PATH=") && entry.size() > 23) {
            compat = std::string(entry.substr(23));
        }
        start = end + 1;
    }
    // WINEPREFIX wins over the Steam variable, but only if its folder exists. When neither leads
    // to a folder the result is empty, and choose_prefix goes on to the next process.
    if (wine && is_dir(*wine)) {
        return wine;
    }
    if (compat && is_dir(fs::path(*compat) / "pfx")) {
        return (fs::path(*compat) / "pfx").string();
    }
    return std::nullopt;
}

// The Steam library folders: the Steam roots and every library their
// libraryfolders.vdf names (the current form, "<n>" { "path" "..." }, and
// the older "<n>" "<path>").
std::vector<fs::path> steam_libraries(std::vector<std::string>& notes) {
    const fs::path home = known_folders::home_dir();
    const std::vector<fs::path> roots = {home / ".steam/steam", home / ".local/share/Steam",
                                         home / ".var/app/com.valvesoftware.Steam/.local/share/Steam"};
    std::vector<fs::path> libs;
    auto add = [&](const fs::path& p) {
        std::error_code ec;
        // Resolving links gives one spelling per folder, so a library reached through a link and
        // again directly is listed once. If resolving fails, the path is used as it was given.
        const fs::path canon = fs::weakly_canonical(p, ec);
        const fs::path& key = ec ? p : canon;
        // A folder counts as a library only with a steamapps folder inside, so stale entries for
        // removed drives drop out here. Insertion order is kept, and steam_prefix searches in that
        // order.
        if (is_dir(key / "steamapps") && std::find(libs.begin(), libs.end(), key) == libs.end()) {
            libs.push_back(key);
        }
    };
    std::vector<fs::path> read_vdfs;
    for (const fs::path& root : roots) {
        add(root);
        const fs::path file = root / "steamapps/libraryfolders.vdf";
        std::error_code ec;
        const fs::path canon = fs::weakly_canonical(file, ec);
        if (std::find(read_vdfs.begin(), read_vdfs.end(), canon) != read_vdfs.end()) {
            continue;  // ~/.steam/steam is usually a link to one of the others
        }
        read_vdfs.push_back(canon);
        const auto text = slurp(file);
        if (!text) {
            continue;
        }
        // Values read before a syntax error stay in vdf.values, so a damaged file still yields its
        // first libraries.
        const Vdf vdf = _parse_vdf(*text);
        if (vdf.error) {
            notes.push_back(file.string() + " is damaged (" + *vdf.error +
                            "); only the libraries before the damage are searched");
        }
        for (const auto& [key, value] : vdf.values) {
            const auto slash = std::count(key.begin(), key.end(), '/');
            // For a key without a slash, rfind gives npos and adding 1 wraps to 0, so the whole
            // key is taken.
            const std::string last = lower(key.substr(key.rfind('/') + 1));
            const bool numbered = !last.empty() && std::all_of(last.begin(), last.end(),
                                                               [](unsigned char c) { return std::isdigit(c) != 0; });
            // The number of slashes tells the depth. "libraryfolders/0/path" has two and ends in
            // path, the current form; "libraryfolders/1" has one and ends in a number, the older
            // form. A deeper numbered key such as "libraryfolders/0/apps/10" has three and is not
            // mistaken for a library.
            if ((slash == 2 && last == "path") || (slash == 1 && numbered)) {
                add(value);
            }
        }
    }
    return libs;
}

// An empty string is refused, since all_of alone would accept it.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The Steam app id whose manifest in `lib` installs `installdir`.
std::optional<std::string> app_installing(const fs::path& lib, std::string_view installdir,
                                          std::vector<std::string>& notes) {
    std::vector<fs::path> manifests;
    std::error_code ec;
    for (fs::directory_iterator it(lib / "steamapps", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("appmanifest_") && name.ends_with(".acf")) {
            manifests.push_back(it->path());
        }
    }
    // Directory order is unspecified; sorting makes the same manifest win on every run when
    // several name the same folder.
    std::sort(manifests.begin(), manifests.end());
    const std::string want = lower(installdir);
    for (const fs::path& m : manifests) {
        const auto text = slurp(m);
        if (!text) {
            continue;
        }
        const Vdf vdf = _parse_vdf(*text);
        std::string appid, dir;
        // Keys are compared in lower case and with their full path, so an installdir nested in a
        // deeper section is not picked up. If a key occurs twice, the later value stands.
        for (const auto& [key, value] : vdf.values) {
            const std::string k = lower(key);
            if (k == "appstate/appid") {
                appid = value;
            } else if (k == "appstate/installdir") {
                dir = value;
            }
        }
        if (lower(dir) != want) {
            // Damage is worth a note only if it may have hidden the folder name. A manifest that
            // names another folder before the damage is simply not the one wanted, and one that
            // names the right folder is still used.
            if (vdf.error && dir.empty()) {
                notes.push_back(m.string() + " is damaged (" + *vdf.error + ") and was passed over");
            }
            continue;
        }
        if (appid.empty()) {
            // The file name carries the id too: appmanifest_<id>.acf.
            const std::string name = m.filename().string();
            // 12 is the length of "appmanifest_" and 16 adds the 4 of ".acf":
            // "appmanifest_123.acf" has 19 characters, so 3 are taken from position 12. The filter
            // above guarantees at least 16 characters, so the subtraction cannot wrap.
            appid = name.substr(12, name.size() - 16);
        }
        // The caller uses the id as a folder name under compatdata, so nothing but digits may
        // pass. A bad id leads to a note and the search moves on to the next manifest.
        if (all_digits(appid)) {
            return appid;
        }
        notes.push_back(m.string() + " installs " + std::string(installdir) + " but names no valid app id");
    }
    return std::nullopt;
}

// The edition folders of Sports Interactive in the prefix's user folders;
// nothing when there is no Sports Interactive folder at all.
std::optional<std::vector<std::string>> editions_in(const fs::path& prefix) {
    const auto user = user_dir(prefix.string());
    if (!user) {
        return std::nullopt;
    }
    // Empty optional and empty list differ: the first means no Sports Interactive folder exists,
    // the second that one exists without any edition in it. steam_prefix still accepts the second
    // as a last resort.
    std::optional<std::vector<std::string>> out;
    for (const char* base : {"Documents/Sports Interactive", "AppData/Local/Sports Interactive"}) {
        if (!is_dir(fs::path(*user) / base)) {
            continue;
        }
        if (!out) {
            out.emplace();
        }
        std::error_code ec;
        for (fs::directory_iterator it(fs::path(*user) / base, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // An edition usually has a folder under both bases; its name is listed once.
            if (is_dir(it->path()) && std::find(out->begin(), out->end(), name) == out->end()) {
                out->push_back(name);
            }
        }
    }
    if (out) {
        std::sort(out->begin(), out->end());
    }
    return out;
}

// Works in two passes. The first follows an install manifest to its app id and looks for that id's
// prefix; the second ignores manifests and looks inside each prefix for the game's folders. Notes
// pile up along the way, also when nothing is found.
std::optional<std::string> steam_prefix(std::vector<std::string>& notes) {
    const std::vector<fs::path> libs = steam_libraries(notes);
    for (const fs::path& lib : libs) {
        const auto appid = app_installing(lib, "Football Manager 26", notes);
        if (!appid) {
            continue;
        }
        // Steam makes the prefix in the library of the game; the others are
        // looked at too, for a game moved between libraries.
        std::vector<fs::path> order = {lib};
        // The library with the manifest stays at the front and the rest follow in their old order
        // without repeating it.
        std::copy_if(libs.begin(), libs.end(), std::back_inserter(order), [&](const fs::path& l) { return l != lib; });
        for (const fs::path& l : order) {
            const fs::path pfx = l / "steamapps/compatdata" / *appid / "pfx";
            if (is_dir(pfx)) {
                notes.push_back("Wine prefix " + pfx.string() + ": Steam's prefix of Football Manager 26 (app " +
                                *appid + ", installed in " + lib.string() + ")");
                return pfx.string();
            }
        }
        notes.push_back("Football Manager 26 (app " + *appid + ") is installed in " + lib.string() +
                        " but Steam has made no prefix for it yet (the game has not been started)");
    }
    // No manifest leads to a prefix: the prefix that holds the game's
    // folders, before one that holds only another edition's.
    std::optional<fs::path> other;
    // Keeps the editions of the first prefix that has a Sports Interactive folder but not the
    // wanted one. It is used only after all libraries have been searched, so a proper match in a
    // later library still wins.
    std::string other_editions;
    for (const fs::path& lib : libs) {
        std::vector<fs::path> pfx;
        std::error_code ec;
        for (fs::directory_iterator it(lib / "steamapps/compatdata", ec), end; !ec && it != end; it.increment(ec)) {
            if (is_dir(it->path() / "pfx")) {
                pfx.push_back(it->path() / "pfx");
            }
        }
        std::sort(pfx.begin(), pfx.end());
        for (const fs::path& p : pfx) {
            const auto editions = editions_in(p);
            if (!editions) {
                continue;
            }
            if (std::any_of(editions->begin(), editions->end(),
                            [](const std::string& e) { return lower(e) == "football manager 26"; })) {
                notes.push_back("Wine prefix " + p.string() + ": it holds Sports Interactive/Football Manager 26");
                return p.string();
            }
            if (!other) {
                other = p;
                for (const std::string& e : *editions) {
                    other_editions += (other_editions.empty() ? "Sports Interactive/" : ", ") + e;
                }
            }
        }
    }
    if (other) {
        notes.push_back("Wine prefix " + other->string() +
                        ": no prefix holds Football Manager 26's folders; this one " + "holds " +
                        (other_editions.empty() ? "an empty Sports Interactive folder" : other_editions) +
                        ", which may belong to another edition");
        return other->string();
    }
    return std::nullopt;
}

// The environment comes first, then the password database entry of the real user id. An empty
// result means unknown, and user_dir checks for that before building a path.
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

// Tries the sources in a fixed order and stops at the first that fits: WINEPREFIX, a running game,
// the Steam libraries, then ~/.wine. The notes tell why a prefix was chosen and may be filled even
// when path stays empty.
PrefixChoice choose_prefix() {
    PrefixChoice out;
    // A prefix the user names needs no reason.
    if (auto set = known_folders::env("WINEPREFIX")) {
        // A WINEPREFIX that is not a folder ends the search with no path and no note; the other
        // sources are not tried in its place.
        if (is_dir(*set)) {
            out.path = set;
        }
        return out;
    }
    // An older edition runs under the same name; Football Manager 26's own
    // process (its modules come from its folder) goes first.
    std::vector<int> pids = process::pids_by_name({"fm.exe", "fm"});
    // Moves processes with a matching module path to the front and keeps the order within both
    // groups. The others stay in the list, so they still serve if the preferred ones give no
    // prefix.
    std::stable_partition(pids.begin(), pids.end(), [](int pid) {
        const std::vector<process::Module> modules = process::_modules(pid);
        return std::any_of(modules.begin(), modules.end(), [](const process::Module& m) {
            return lower(m.path).find("football manager 26") != std::string::npos;
        });
    });
    for (int pid : pids) {
        if (auto p = prefix_of_process(pid)) {
            out.path = p;
            out.notes.push_back("Wine prefix " + *p + ": the running game (process " + std::to_string(pid) +
                                ") uses it");
            return out;
        }
    }
    // The notes are passed in directly, so what the Steam search found out is kept even if the
    // default prefix below is chosen in the end.
    if (auto p = steam_prefix(out.notes)) {
        out.path = p;
        return out;
    }
    const fs::path wine = fs::path(known_folders::home_dir()) / ".wine";
    if (is_dir(wine)) {
        out.path = wine.string();
        out.notes.push_back("Wine prefix " + wine.string() + ": Wine's default; no Steam prefix holds the game");
    }
    return out;
}

std::optional<std::string> prefix_dir() {
    return choose_prefix().path;
}

// Proton names its Windows user steamuser whatever the Linux login is, so that folder is tried
// before the one named after the current user.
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
        // Reading the link fails when the entry is missing and also when it is a real folder, so
        // both cases are sorted out below.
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
        // A relative link target counts from the folder that holds the link, hence dosdevices and
        // not the current folder.
        base = target.is_absolute() ? target : dosdevices / target;
        rest = path.substr(2);
    } else if (path.starts_with("\\\\") || path.starts_with("//")) {
        base = dosdevices / "unc";
        if (!is_dir(base)) {
            return std::nullopt;
        }
        // Dropping one of the two leading backslashes leaves the other as separator:
        // "\\server\share" ends up as dosdevices/unc/server/share.
        rest = path.substr(1);
    } else {
        return std::nullopt;
    }
    std::string out = base.lexically_normal().string();
    for (char c : rest) {
        out += c == '\\' ? '/' : c;
    }
    // The second normalisation folds the double slash that arises when a drive points at the root,
    // as "/" followed by "/home". It works on the text alone and does not resolve links or check
    // that the file exists.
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
        // The drive_c folder itself is "." relative to itself and leaves an empty tail; the return
        // line then adds the backslash, because a bare "C:" means the current folder on that
        // drive.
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
    // No user.reg gives an empty result without an error, whereas a file that exists but cannot be
    // read reports one.
    if (!fs::exists(file, ec)) {
        return {};
    }
    const auto text = slurp(file);
    if (!text) {
        return {std::nullopt, "cannot read " + file.string()};
    }
    return _reg_value_in(*text, key, name);
}

// Tokens alternate between key and value, with pending holding the key in between. A brace in
// place of the value opens a section. `"a" { "b" "1" }` thus yields the pair a/b and 1. Pairs keep
// file order and repeated keys are not merged.
Vdf _parse_vdf(std::string_view text) {
    Vdf out;
    std::vector<std::string> keys;       // the open sections
    std::optional<std::string> pending;  // a key waiting for its value
    size_t i = 0;
    // Copies out as it stands, with the pairs gathered so far. The offset is that of the current
    // token, or the text length for errors found at the end.
    auto fail = [&](const std::string& what) {
        out.error = what + " at byte " + std::to_string(i);
        return out;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            const size_t eol = text.find('\n', i);
            i = eol == std::string_view::npos ? text.size() : eol;
            continue;
        }
        if (c == '{') {
            if (!pending) {
                return fail("a section without a name");
            }
            keys.push_back(*pending);
            pending.reset();
            ++i;
            continue;
        }
        if (c == '}') {
            // A closing brace is valid only between pairs and inside an open section; the check
            // also keeps pop_back from running on an empty list.
            if (pending || keys.empty()) {
                return fail(pending ? "a key without a value" : "an unmatched \"}\"");
            }
            keys.pop_back();
            ++i;
            continue;
        }
        std::string token;
        if (c == '"') {
            size_t j = i + 1;
            for (; j < text.size() && text[j] != '"'; ++j) {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the string and a doubled backslash gives one. Apart from n and t, the escaped
                // character stands for itself.
                if (text[j] == '\\' && j + 1 < text.size()) {
                    const char e = text[++j];
                    token += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    token += text[j];
                }
            }
            if (j >= text.size()) {
                return fail("an unterminated string");
            }
            i = j + 1;
        } else {
            // Unquoted words end at white space, a quote or a brace.
            size_t j = i;
            // The first character is already known not to be white space, a quote or a brace, so
            // at least one is consumed and the outer loop moves on. Comments are recognised only
            // at the start of a token; "a//b" stays one word.
            while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != '"' &&
                   text[j] != '{' && text[j] != '}') {
                ++j;
            }
            token = std::string(text.substr(i, j - i));
            i = j;
        }
        if (!pending) {
            pending = std::move(token);
            continue;
        }
        std::string path;
        for (const std::string& k : keys) {
            path += k + "/";
        }
        out.values.emplace_back(path + *pending, std::move(token));
        pending.reset();
    }
    if (pending) {
        return fail("a key without a value");
    }
    if (!keys.empty()) {
        return fail("a section that is never closed");
    }
    return out;
}

// Lists the folders where a wineserver for this prefix may keep its files. Wine names the folder
// after the device and inode of the prefix in hex, so device 0x802 and inode 0x1234 give
// server-802-1234. If the prefix cannot be examined the list is empty, and server_running then
// answers false.
std::vector<std::string> _server_dirs(const std::string& prefix) {
    std::vector<std::string> out;
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0) {
        return out;
    }
    char name[64];
    const auto dev = static_cast<unsigned long long>(st.st_dev);
    const auto ino = static_cast<unsigned long long>(st.st_ino);
    // True only where unsigned long is 32 bits and the device number needs more. The low half is
    // padded to eight digits so that 0x100000802 prints as 100000802.
    if (dev != static_cast<unsigned long>(dev)) {
        std::snprintf(name, sizeof name, "server-%lx%08lx-%lx", static_cast<unsigned long>(dev >> 32),
                      static_cast<unsigned long>(dev), static_cast<unsigned long>(ino));
    } else {
        std::snprintf(name, sizeof name, "server-%lx-%lx", static_cast<unsigned long>(dev),
                      static_cast<unsigned long>(ino));
    }
    // Several sources can lead to the same folder; each is listed once, in the order found.
    auto add = [&](const fs::path& base) {
        const std::string dir = (base / name).string();
        if (std::find(out.begin(), out.end(), dir) == out.end()) {
            out.push_back(dir);
        }
    };
    add(fs::path("/tmp") / (".wine-" + std::to_string(::getuid())));
    // Debian's Wine makes its folder with mkdtemp in the temporary folder and
    // notes the folder's name in the prefix. Only a plain name is followed.
    if (auto noted = slurp(fs::path(prefix) / "wineserver")) {
        std::string base = *noted;
        // Trailing white space, such as a final newline, would otherwise become part of the folder
        // name.
        while (!base.empty() && std::isspace(static_cast<unsigned char>(base.back()))) {
            base.pop_back();
        }
        if (!base.empty() && base != "." && base != ".." && base.find('/') == std::string::npos &&
            base.find('\0') == std::string::npos) {
            // The server may have been started with a different TMPDIR than this process has, so
            // /tmp is tried as well.
            if (auto tmp = known_folders::env("TMPDIR")) {
                add(fs::path(*tmp) / base);
            }
            add(fs::path("/tmp") / base);
        }
    }
    // A server started with another temporary folder: its working folder is
    // its server folder.
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        if (!all_digits(pid)) {
            continue;
        }
        const auto comm = slurp(it->path() / "comm");
        // A prefix match is enough, which also copes with the newline at the end of comm and with
        // names such as wineserver64.
        if (!comm || !comm->starts_with("wineserver")) {
            continue;
        }
        std::error_code link_ec;
        const fs::path cwd = fs::read_symlink(it->path() / "cwd", link_ec);
        // The last part must equal this prefix's folder name, which leaves out servers of other
        // prefixes. add appends the name again, so it is given the parent. Processes whose cwd
        // link cannot be read are skipped.
        if (!link_ec && cwd.filename() == name) {
            add(cwd.parent_path());
        }
    }
    return out;
}

// The server holds a lock on its lock file while it runs, so the file alone proves nothing: one
// left behind is unlocked. Finding one held lock is enough, and doubtful cases count as running.
bool server_running(const std::string& prefix) {
    for (const std::string& dir : _server_dirs(prefix)) {
        const std::string lock = dir + "/lock";
        std::error_code ec;
        if (!fs::exists(lock, ec)) {
            continue;
        }
        const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return true;  // a server folder we may not look into: taken as in use
        }
        struct flock probe {};
        // Asks about a write lock because that conflicts with both read and write locks of other
        // processes. F_GETLK only asks and takes no lock, so a read-only descriptor will do. Start
        // and length stay zero, which covers the whole file.
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        // The kernel sets l_type to F_UNLCK if the lock could be had and otherwise describes the
        // lock in the way. A failing call counts as held.
        const bool held = ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
        ::close(fd);
        if (held) {
            return true;
        }
    }
    return false;
}

}  // namespace wine_prefix
