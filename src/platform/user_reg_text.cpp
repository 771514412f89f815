// Wine's registry files: "[key] stamp" sections, "#time=" lines,
// "name"=value lines with Wine's escapes (\\ \" \n \xhhhh \ooo), hex data
// continued over lines ending in "\". Only what is read is decoded; a write
// splices one line into the original bytes. Plain text work, the same on
// every system.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/user_prefs.h"

namespace user_prefs {
namespace {

// begin and end are byte offsets into the split text, so a write can cut the original around a
// line. text only views that string, which must therefore outlive the lines and stay unchanged.
struct Line {
    size_t begin;           // offset of the first character
    size_t end;             // offset after the line end (or the file end)
    std::string_view text;  // without the line end
};

// Lines lie end to end: each begins where the previous one ended, so joining their [begin, end)
// spans gives back the text byte for byte. "a\r\nb" yields {0, 3, "a"} and {3, 4, "b"}. Empty text
// has no lines, and a final line end starts no extra empty one.
std::vector<Line> split_lines(const std::string& text) {
    std::vector<Line> lines;
    for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        const size_t end = nl == std::string::npos ? text.size() : nl + 1;
        size_t stop = nl == std::string::npos ? text.size() : nl;
        if (stop > pos && text[stop - 1] == '\r') {
            --stop;
        }
        lines.push_back({pos, end, std::string_view(text).substr(pos, stop - pos)});
        pos = end;
    }
    return lines;
}

// Picks the UTF-8 length by the size of c: 0xFC takes the two-byte branch and becomes C3 BC. A
// lone surrogate goes through the three-byte branch, and escape() turns those bytes back into the
// same unit.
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

// The -1 is what callers stop on: it ends a \x escape in unescape() and separates the pairs in
// hex_bytes().
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads an escaped string starting after its opening delimiter up to the
// closing `delim`; `pos` ends after the delimiter. Nothing when it never closes.
std::optional<std::string> unescape(std::string_view s, size_t& pos, char delim) {
    // Collected as UTF-16 first, because a character above 0xFFFF is written as two \x escapes and
    // can be joined only once both are decoded.
    std::u16string units;
    for (; pos < s.size(); ++pos) {
        const char c = s[pos];
        if (c == delim) {
            ++pos;
            std::string out;
            for (size_t i = 0; i < units.size(); ++i) {
                char32_t u = units[i];
                if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                    units[i + 1] < 0xE000) {
                    // Joins a surrogate pair and skips its second half: D83D DE00 gives 0x10000 +
                    // (0x3D << 10) + 0x200 = 0x1F600.
                    u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
                }
                append_utf8(out, u);
            }
            return out;
        }
        if (c != '\\' || pos + 1 >= s.size()) {
            // A plain byte becomes the unit of the same value; the cast through unsigned char
            // keeps bytes from 0x80 up from being sign-extended. A backslash that is the last
            // character of s also lands here and stands for itself.
            units += static_cast<char16_t>(static_cast<unsigned char>(c));
            continue;
        }
        const char e = s[++pos];
        static const char kNamed[] = "abtnvfre";
        static const char16_t kCodes[] = {7, 8, 9, 10, 11, 12, 13, 27};
        // The position in kNamed is the index into kCodes, so the two must stay in step. strchr
        // also finds the terminator when asked for '\0', hence the second test.
        if (const char* hit = std::strchr(kNamed, e); hit != nullptr && e != '\0') {
            units += kCodes[hit - kNamed];
        } else if (e == 'x') {
            char16_t v = 0;
            int n = 0;
            // Takes at most four digits and leaves pos on the last one used, since the outer loop
            // steps past it.
            while (n < 4 && pos + 1 < s.size() && hex_digit(s[pos + 1]) >= 0) {
                v = static_cast<char16_t>(v * 16 + hex_digit(s[++pos]));
                ++n;
            }
            units += v;
        } else if (e >= '0' && e <= '7') {
            char16_t v = static_cast<char16_t>(e - '0');
            // One to three octal digits: \101 runs 1, 8, 65 and gives "A".
            for (int n = 1; n < 3 && pos + 1 < s.size() && s[pos + 1] >= '0' && s[pos + 1] <= '7'; ++n) {
                v = static_cast<char16_t>(v * 8 + (s[++pos] - '0'));
            }
            units += v;
        } else {
            // Every other escaped character stands for itself, which covers the backslash and the
            // delimiter.
            units += static_cast<char16_t>(static_cast<unsigned char>(e));
        }
    }
    return std::nullopt;
}

// The escaped form Wine writes for a name or text between `delim`s.
std::string escape(const std::string& utf8, char delim) {
    std::u16string units;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        int len = 1;
        // The lead byte picks the sequence length, and the index test in each branch keeps the
        // read inside the string.
        if (c >= 0xF0 && i + 3 < utf8.size()) {
            cp = ((c & 0x07) << 18) | ((utf8[i + 1] & 0x3F) << 12) | ((utf8[i + 2] & 0x3F) << 6) | (utf8[i + 3] & 0x3F);
            len = 4;
        } else if (c >= 0xE0 && i + 2 < utf8.size()) {
            cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            len = 3;
        } else if (c >= 0xC0 && i + 1 < utf8.size()) {
            cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            len = 2;
        }
        i += static_cast<size_t>(len);
        if (cp >= 0x10000) {
            // The reverse of the joining in unescape(): a character above 0xFFFF goes out as two
            // units and so as two \x escapes.
            units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
    }
    std::string out;
    char buf[16];
    for (char16_t u : units) {
        if (u > 127) {
            // Always four digits, the most unescape() takes, so a hex digit that follows in the
            // text is not swallowed: "üb" becomes \x00fcb. The three octal digits below serve the
            // same end.
            std::snprintf(buf, sizeof buf, "\\x%04x", static_cast<unsigned>(u));
            out += buf;
        } else if (u < 32) {
            std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(u));
            out += buf;
        } else if (u == '\\' || u == static_cast<char16_t>(delim)) {
            out += '\\';
            out += static_cast<char>(u);
        } else {
            out += static_cast<char>(u);
        }
    }
    return out;
}

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// stay as they are. Both sides of each key and name comparison pass through it.
std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// Stops at the first unescaped "]", so the stamp after it is ignored, and doubled backslashes in
// the key come back single.
std::optional<std::string> section_key(std::string_view line) {
    if (line.empty() || line[0] != '[') {
        return std::nullopt;
    }
    size_t pos = 1;
    return unescape(line, pos, ']');
}

// One value entry of a section: its lines and its decoded name.
struct Entry {
    // Line indices, both inclusive; they differ only for hex data continued over several lines,
    // and a write replaces the whole span.
    size_t first_line;
    size_t last_line;
    std::string name;
    std::string data;  // the text after "=", continuation lines joined
};

struct Section {
    size_t header;  // index of the header line
    size_t end;     // index after its last line
    std::vector<Entry> entries;
};

// The first section whose key matches without regard to ASCII case is used; later ones of the same
// key are not looked at.
std::optional<Section> find_section(const std::vector<Line>& lines, const std::string& key) {
    const std::string wanted = lower(key);
    for (size_t i = 0; i < lines.size(); ++i) {
        auto k = section_key(lines[i].text);
        if (!k || lower(*k) != wanted) {
            continue;
        }
        Section s{i, lines.size(), {}};
        for (size_t j = i + 1; j < lines.size(); ++j) {
            std::string_view t = lines[j].text;
            if (!t.empty() && t[0] == '[') {
                s.end = j;
                break;
            }
            // Only quoted names and "@", the default value, start an entry; "#time=" and blank
            // lines are passed over but still count as lines of the section.
            if (t.empty() || (t[0] != '"' && t[0] != '@')) {
                continue;
            }
            Entry e{j, j, {}, {}};
            // For "@" this is already where "=" must stand; for a quoted name unescape() moves it
            // past the closing quote.
            size_t pos = 1;
            if (t[0] == '"') {
                auto name = unescape(t, pos, '"');
                if (!name) {
                    continue;
                }
                e.name = *name;
            }
            if (pos >= t.size() || t[pos] != '=') {
                continue;
            }
            e.data = std::string(t.substr(pos + 1));
            // Joins hex data only, so that a backslash ending other data is no continuation:
            // "hex:01,\" and "  02" become "hex:01,02". s.end is still the line count here, so a
            // continuation is taken even if it begins with "[".
            while (e.data.rfind("hex", 0) == 0 && !e.data.empty() && e.data.back() == '\\' && e.last_line + 1 < s.end &&
                   e.last_line + 1 < lines.size()) {
                e.data.pop_back();
                std::string_view next = lines[++e.last_line].text;
                while (!next.empty() && (next.front() == ' ' || next.front() == '\t')) {
                    next.remove_prefix(1);
                }
                e.data += next;
            }
            j = e.last_line;  // a continued line is data, whatever it starts with
            s.entries.push_back(std::move(e));
        }
        return s;
    }
    return std::nullopt;
}

// Only two adjacent digits make a byte; any other character drops a half-read one, so "01,2,3f"
// gives 01 and 3f.
std::vector<std::uint8_t> hex_bytes(std::string_view s) {
    std::vector<std::uint8_t> out;
    int hi = -1;
    for (char c : s) {
        const int d = hex_digit(c);
        if (d < 0) {
            hi = -1;
            continue;
        }
        if (hi < 0) {
            hi = d;
        } else {
            out.push_back(static_cast<std::uint8_t>(hi * 16 + d));
            hi = -1;
        }
    }
    return out;
}

// The prefix of the data decides the type. Data of no known form comes back as a Binary of type 0
// without bytes, so the value still shows up in the key's list.
Data decode(const std::string& data) {
    if (data.rfind("dword:", 0) == 0) {
        return static_cast<std::uint64_t>(std::strtoul(data.c_str() + 6, nullptr, 16));
    }
    std::string_view rest = data;
    if (rest.rfind("str(", 0) == 0) {
        // Cuts "str(2):" and the like down to the quoted text; without a colon nothing is left.
        rest.remove_prefix(rest.find(':') == std::string_view::npos ? rest.size() : rest.find(':') + 1);
    }
    if (!rest.empty() && rest[0] == '"') {
        size_t pos = 1;
        return unescape(rest, pos, '"').value_or(std::string());
    }
    if (data.rfind("hex", 0) == 0) {
        Binary b;
        const size_t colon = data.find(':');
        if (data.size() > 4 && data[3] == '(') {
            // The number in the parentheses is hex, so hex(b) is type 11; plain "hex:" keeps the
            // default 3.
            b.type = static_cast<std::uint32_t>(std::strtoul(data.c_str() + 4, nullptr, 16));
        }
        b.bytes = colon == std::string::npos ? std::vector<std::uint8_t>() : hex_bytes(data.substr(colon + 1));
        if (b.type == 1 || b.type == 2) {
            // REG_SZ / REG_EXPAND_SZ written as hex: UTF-16LE text, NUL-ended.
            std::string text;
            for (size_t i = 0; i + 1 < b.bytes.size(); i += 2) {
                char32_t u = b.bytes[i] | (b.bytes[i + 1] << 8);
                if (u >= 0xD800 && u < 0xDC00 && i + 3 < b.bytes.size()) {
                    const char32_t low = b.bytes[i + 2] | (b.bytes[i + 3] << 8);
                    if (low >= 0xDC00 && low < 0xE000) {
                        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                        i += 2;
                    }
                }
                if (u == 0) {
                    break;
                }
                append_utf8(text, u);
            }
            return text;
        }
        // Little-endian numbers, read from the last byte down: 0a 00 00 00 gives 10. With any
        // other byte count the value stays a Binary.
        if ((b.type == 4 && b.bytes.size() == 4) || (b.type == 0xb && b.bytes.size() == 8)) {
            std::uint64_t v = 0;
            for (size_t i = b.bytes.size(); i-- > 0;) {
                v = (v << 8) | b.bytes[i];
            }
            return v;
        }
        return b;
    }
    return Binary{0, {}};
}

}  // namespace

// Binary mode keeps "\r\n" intact, which the offsets and the unchanged bytes of a write depend on.
// An empty file gives an empty string, not nothing.
std::optional<std::string> _file_text(const std::string& path) {
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

// Nothing means the key is absent; a key without values gives an empty list.
std::optional<std::vector<Value>> _parse_key(const std::string& text, const std::string& key) {
    const auto lines = split_lines(text);
    auto section = find_section(lines, key);
    if (!section) {
        return std::nullopt;
    }
    std::vector<Value> values;
    for (const Entry& e : section->entries) {
        values.push_back({e.name, decode(e.data)});
    }
    return values;
}

std::optional<std::string> _with_dword(const std::string& text, const std::string& key, const std::string& name,
                                       std::uint32_t value) {
    const auto lines = split_lines(text);
    auto section = find_section(lines, key);
    if (!section) {
        return std::nullopt;
    }
    // The new line takes the line ending of the section's header.
    const bool crlf = lines[section->header].end >= 2 && text[lines[section->header].end - 2] == '\r';
    char data[32];
    std::snprintf(data, sizeof data, "=dword:%08x", static_cast<unsigned>(value));
    const std::string line = "\"" + escape(name, '"') + "\"" + data + (crlf ? "\r\n" : "\n");
    const std::string wanted = lower(name);
    for (const Entry& e : section->entries) {
        if (lower(e.name) == wanted) {
            // Drops all lines of the old entry, continuations included, whatever its type was. The
            // name is written in the caller's spelling.
            return text.substr(0, lines[e.first_line].begin) + line + text.substr(lines[e.last_line].end);
        }
    }
    // A new value goes after the key's last line that is not blank.
    size_t after = section->header;
    // Keeps the blank lines before the next section behind the new value.
    for (size_t j = section->header + 1; j < section->end; ++j) {
        if (!lines[j].text.empty()) {
            after = j;
        }
    }
    if (after != section->header && lines[after].text.back() == '\\') {
        return std::nullopt;  // a value cut off in its continuation would swallow the new line
    }
    std::string prefix = text.substr(0, lines[after].end);
    // A file may end without a line end, and the new value would then run on from its last line.
    if (!prefix.empty() && prefix.back() != '\n') {
        prefix += crlf ? "\r\n" : "\n";
    }
    return prefix + line + text.substr(lines[after].end);
}

WriteStatus _write_dword_in_file(const std::string& user_reg, const std::string& key, const std::string& name,
                                 std::uint32_t value,
                                 bool (*replace)(const std::string& path, const std::string& text)) {
    const auto text = _file_text(user_reg);
    if (!text) {
        return WriteStatus::unreadable;
    }
    // _with_dword() returns nothing both for an absent key and for a cut-off value; ruling out the
    // first here lets its failure below mean cut_off.
    if (!_parse_key(*text, key)) {
        return WriteStatus::no_key;
    }
    const auto changed = _with_dword(*text, key, name, value);
    if (!changed) {
        return WriteStatus::cut_off;
    }
    return replace(user_reg, *changed) ? WriteStatus::written : WriteStatus::not_written;
}

}  // namespace user_prefs
