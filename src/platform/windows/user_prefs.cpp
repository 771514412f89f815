// The preference store on Windows: the user's registry hive through the
// registry API. A key is opened, never created; values are enumerated in the
// registry's order. A named file is a Wine registry file, as on Linux.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/file_sync.h"
#include "platform/user_prefs.h"
#include "wide_text.h"

namespace user_prefs {
namespace {

// Owns one open registry key, so each return after a successful open closes it. Both users keep it
// as a plain local and never copy it, since a copy would close the same handle a second time.
struct Key {
    HKEY h = nullptr;
    ~Key() {
        if (h != nullptr) {
            RegCloseKey(h);
        }
    }
};

// Numbers are taken only at their exact width and text types become UTF-8; whatever breaks out of
// the switch is kept as Binary with its type number and raw bytes. A REG_DWORD of 3 bytes
// therefore comes back as Binary, not as a padded number.
Data decode(DWORD type, const std::vector<std::uint8_t>& bytes) {
    auto number = [&](size_t size) {
        std::uint64_t v = 0;
        // Goes from the last byte down because the registry stores numbers little-endian: 01 02 00
        // 00 gives 0x0201, which is 513.
        for (size_t i = std::min(size, bytes.size()); i-- > 0;) {
            v = (v << 8) | bytes[i];
        }
        return v;
    };
    switch (type) {
        case REG_DWORD:
            if (bytes.size() == 4) {
                return number(4);
            }
            break;
        case REG_QWORD:
            if (bytes.size() == 8) {
                return number(8);
            }
            break;
        case REG_SZ:
        case REG_EXPAND_SZ: {
            // The division drops an odd trailing byte: 7 bytes make 3 UTF-16 units, and the copy
            // below takes just those 6 bytes.
            std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
            std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
            // Registry text may be stored with or without its terminating null. The bounded length
            // cuts at the first null, or keeps the whole text when there is none.
            text.resize(wcsnlen(text.c_str(), text.size()));
            return wide_text::to_utf8(text);
        }
        default:
            break;
    }
    return Binary{static_cast<std::uint32_t>(type), bytes};
}

// The text goes to a temporary file beside the target, and the target is replaced only once that
// file is written, flushed and closed. After a failed write, flush, close or replace the temporary
// file is deleted. write_dword hands this function to _write_dword_in_file as its writer.
bool write_file(const std::string& path, const std::string& text) {
    // Process and thread id in the name keep two simultaneous writers from sharing one temporary
    // file.
    const std::string tmp =
        path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetCurrentThreadId()) + ".tmp";
    const HANDLE f = CreateFileW(wide_text::from_utf8(tmp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        DWORD w = 0;
        // WriteFile takes a 32-bit length, so long text goes out in pieces of at most 1 GiB. A
        // call that succeeds but writes nothing counts as a failure, or the loop would never end.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
        ok = WriteFile(f, text.data() + done, want, &w, nullptr) && w > 0;
        done += w;
    }
    // The call stands before "&& ok" so that flush and close run even after a failed write. The
    // file was opened without sharing, so it must be closed before it can be replaced or deleted.
    ok = FlushFileBuffers(f) && ok;
    ok = CloseHandle(f) && ok;
    std::string error;
    ok = ok && file_sync::replace_file(tmp, path, error);
    if (!ok) {
        DeleteFileW(wide_text::from_utf8(tmp).c_str());
    }
    return ok;
}

}  // namespace

// A key that cannot be opened gives nullopt, while a key that exists without values gives an empty
// vector.
std::optional<std::vector<Value>> read_key(const std::string& user_reg, const std::string& key) {
    if (!user_reg.empty()) {
        auto text = _file_text(user_reg);
        return text ? _parse_key(*text, key) : std::nullopt;
    }
    Key k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide_text::from_utf8(key).c_str(), 0, KEY_QUERY_VALUE, &k.h) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD name_max = 0;
    DWORD data_max = 0;
    if (RegQueryInfoKeyW(k.h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &name_max, &data_max,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::vector<Value> values;
    // The system reports the longest name in characters without its terminator, hence the extra
    // one; the data size is in bytes.
    std::wstring name(name_max + 1, L'\0');
    std::vector<std::uint8_t> data(data_max);
    for (DWORD index = 0;; ++index) {
        // Both lengths are set anew on each pass, because RegEnumValueW overwrites them with the
        // sizes of the value it returned.
        DWORD name_len = static_cast<DWORD>(name.size());
        DWORD data_len = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LSTATUS rc = RegEnumValueW(k.h, index, name.data(), &name_len, nullptr, &type, data.data(), &data_len);
        if (rc == ERROR_MORE_DATA) {
            // A value grew since the key was asked for its sizes: ask again.
            name.assign(name.size() * 2 + 256, L'\0');
            data.resize(data.size() * 2 + 256);
            // Cancels the loop's increment so the same value is asked for again. At index 0 the
            // unsigned value wraps and the increment brings it back to 0.
            --index;
            continue;
        }
        if (rc != ERROR_SUCCESS) {
            break;  // ERROR_NO_MORE_ITEMS, or the key went away
        }
        values.push_back({wide_text::to_utf8(std::wstring_view(name.data(), name_len)),
                          decode(type, std::vector<std::uint8_t>(data.begin(), data.begin() + data_len))});
    }
    return values;
}

// A missing key is reported as no_key and is not created; any other failure to open it, such as
// denied access, is unreadable.
WriteStatus write_dword(const std::string& user_reg, const std::string& key, const std::string& name,
                        std::uint32_t value) {
    if (!user_reg.empty()) {
        return _write_dword_in_file(user_reg, key, name, value, write_file);
    }
    Key k;
    const LSTATUS open = RegOpenKeyExW(HKEY_CURRENT_USER, wide_text::from_utf8(key).c_str(), 0, KEY_SET_VALUE, &k.h);
    if (open == ERROR_FILE_NOT_FOUND || open == ERROR_PATH_NOT_FOUND) {
        return WriteStatus::no_key;
    }
    if (open != ERROR_SUCCESS) {
        return WriteStatus::unreadable;
    }
    const DWORD data = value;
    return RegSetValueExW(k.h, wide_text::from_utf8(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                          sizeof data) == ERROR_SUCCESS
               ? WriteStatus::written
               : WriteStatus::not_written;
}

bool set_dword(const std::string& user_reg, const std::string& key, const std::string& name, std::uint32_t value) {
    return write_dword(user_reg, key, name, value) == WriteStatus::written;
}

bool held_by_owner(const std::string&) {
    // The registry takes a write at once, whoever else has the key open.
    return false;
}

}  // namespace user_prefs
