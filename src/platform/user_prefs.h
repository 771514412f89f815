#pragma once
// The current user's preference store (HKEY_CURRENT_USER). On Linux it is the
// Wine prefix's user.reg, read and written in Wine's own text format; a write
// changes only the value written and keeps every other byte of the file. On
// Windows it is the registry itself, named by an empty `user_reg`; a file
// name there still reads and writes that file in Wine's format.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace user_prefs {

struct Binary {
    std::uint32_t type = 3;  // REG_BINARY, or the n of Wine's hex(n)
    std::vector<std::uint8_t> bytes;
};

// A value's data: a number (REG_DWORD, REG_QWORD), text (REG_SZ and kin,
// UTF-8) or raw bytes of some type.
using Data = std::variant<std::uint64_t, std::string, Binary>;

struct Value {
    std::string name;  // UTF-8; "" for the key's default value
    Data data;
};

// The values of `key` (relative to the user's hive, e.g.
// "Software\Sports Interactive\Football Manager 26") in file order, or nothing
// when the file or the key is not there.
std::optional<std::vector<Value>> read_key(const std::string& user_reg, const std::string& key);

// What came of a write.
enum class WriteStatus { written, unreadable, no_key, cut_off, not_written };

// Stores the REG_DWORD `value` under `name` in `key`: the existing value line
// is replaced, or a line is added at the end of the key. The key is never
// created, and nothing is added after a value cut off in the middle of its
// continued lines. The file is replaced atomically.
WriteStatus write_dword(const std::string& user_reg, const std::string& key, const std::string& name,
                        std::uint32_t value);
// The same; false when nothing was written.
bool set_dword(const std::string& user_reg, const std::string& key, const std::string& name, std::uint32_t value);

// Whether the program that owns the store holds it in memory now and would
// put its own copy back over a write. On Linux: the Wine prefix's wineserver
// runs (it writes user.reg when it exits).
bool held_by_owner(const std::string& user_reg);

// The same two operations on the file's text, for the tests and for callers
// that hold the text already.
std::optional<std::vector<Value>> _parse_key(const std::string& text, const std::string& key);
// The whole file at the UTF-8 `path`, or nothing when it cannot be read.
std::optional<std::string> _file_text(const std::string& path);
std::optional<std::string> _with_dword(const std::string& text, const std::string& key, const std::string& name,
                                       std::uint32_t value);
// write_dword on a user.reg file; `replace` puts the new text in its place.
WriteStatus _write_dword_in_file(const std::string& user_reg, const std::string& key, const std::string& name,
                                 std::uint32_t value,
                                 bool (*replace)(const std::string& path, const std::string& text));

}  // namespace user_prefs
