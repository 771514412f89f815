// Windows answers for the known folders: the environment (read wide, so that
// a user folder outside the ANSI code page survives), the shell's known
// folders and the user's shell-folder values in the registry.
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <cwctype>

#include "platform/known_folders.h"
#include "wide_text.h"

namespace known_folders {
namespace {

std::optional<std::string> known_folder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::optional<std::string> out;
    if (SUCCEEDED(hr) && path != nullptr && *path != L'\0') {
        out = wide_text::to_utf8(path);
    }
    CoTaskMemFree(path);
    return out;
}

std::wstring expand(const std::wstring& text) {
    const DWORD n = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (n == 0) {
        return text;
    }
    std::wstring out(n, L'\0');
    const DWORD done = ExpandEnvironmentStringsW(text.c_str(), out.data(), n);
    if (done == 0 || done > n) {
        return text;
    }
    out.resize(done - 1);
    return out;
}

bool is_absolute(const std::wstring& p) {
    const bool drive = p.size() >= 3 && std::iswalpha(p[0]) && p[1] == L':' && (p[2] == L'\\' || p[2] == L'/');
    return drive || p.starts_with(L"\\\\");
}

}  // namespace

std::optional<std::string> env(const char* name) {
    const std::wstring wide = wide_text::from_utf8(name);
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (n <= 1) {
        return std::nullopt;
    }
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
    if (got == 0 || got >= n) {
        return std::nullopt;
    }
    value.resize(got);
    return wide_text::to_utf8(value);
}

std::string home_dir() {
    if (auto h = env("USERPROFILE")) {
        return *h;
    }
    return known_folder(FOLDERID_Profile).value_or("C:\\");
}

std::string config_home() {
    if (auto a = env("APPDATA")) {
        return *a;
    }
    return known_folder(FOLDERID_RoamingAppData).value_or(home_dir());
}

std::string program_dir() {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    const size_t cut = path.find_last_of(L"\\/");
    return wide_text::to_utf8(cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut));
}

FolderAnswer documents_known_folder() {
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path);
    FolderAnswer answer;
    if (FAILED(hr)) {
        answer.warning = "SHGetKnownFolderPath failed (" + wide_text::error_text(static_cast<std::uint32_t>(hr)) + ")";
    } else if (path == nullptr || *path == L'\0') {
        answer.warning = "SHGetKnownFolderPath returned empty";
    } else {
        answer.path = wide_text::to_utf8(path);
    }
    CoTaskMemFree(path);
    return answer;
}

FolderAnswer documents_shell_folder() {
    for (const wchar_t* key : {L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                               L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"}) {
        DWORD type = 0;
        DWORD bytes = 0;
        // RRF_NOEXPAND: the expansion below is the one every value gets.
        const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
        LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, key, L"Personal", flags, &type, nullptr, &bytes);
        std::wstring value;
        if (rc == ERROR_SUCCESS) {
            value.resize(bytes / sizeof(wchar_t) + 1);
            bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
            rc = RegGetValueW(HKEY_CURRENT_USER, key, L"Personal", flags, &type, value.data(), &bytes);
            value.resize(rc == ERROR_SUCCESS ? wcsnlen(value.c_str(), value.size()) : 0);
        }
        if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND || rc == ERROR_UNSUPPORTED_TYPE) {
            continue;
        }
        if (rc != ERROR_SUCCESS) {
            return {std::nullopt,
                    "registry Documents lookup failed (" + wide_text::error_text(static_cast<std::uint32_t>(rc)) + ")"};
        }
        const std::wstring expanded = expand(value);
        if (!expanded.empty() && is_absolute(expanded)) {
            return {wide_text::to_utf8(expanded), std::nullopt};
        }
    }
    return {};
}

std::vector<std::string> user_folder_notes() {
    return {};  // the system's own known folders: nothing was chosen
}

std::optional<std::string> compat_root() {
    return std::nullopt;  // the game runs on the system itself
}

std::string local_appdata() {
    if (auto v = env("LOCALAPPDATA")) {
        return *v;
    }
    return known_folder(FOLDERID_LocalAppData).value_or(std::string());
}

std::optional<std::string> native_path(const std::string& windows_path) {
    return windows_path;  // the game's paths are paths of this system
}

}  // namespace known_folders
