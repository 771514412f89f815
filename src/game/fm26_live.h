#pragma once
// Who is on screen: the game's profile header shows the person's name and
// "(ID: <uid>)" when the game's "Show Unique IDs in Title Bar" preference is
// on. The window is captured, read by text recognition, and the uid is
// confirmed against the person's name in memory, so a misread digit fails
// the confirmation instead of naming somebody else.
#include <QRegularExpression>
#include <QString>
#include <optional>

namespace fm26_live {

inline constexpr qint64 _UID_LO = 1000000;
inline constexpr qint64 _UID_HI = 2600000000;

// "(ID: 2002066606)", also with the digits split by blanks or the "ID" misread.
const QRegularExpression& _RE_PAREN();
// "ID: 2002066606" with the closing parenthesis lost; "1D", "lD", "|D" too.
const QRegularExpression& _RE_IDPFX();

// The uid in recognised text: the parenthesis form first (1000000 and up),
// then the prefix form (1 and up), both at most 2600000000.
std::optional<qint64> _parse_uid(const QString& text);

// Compatibility decomposition, combining marks dropped, lower case, and the
// letters without a decomposition in their plain form (ø→o, ß→ss, ...).
QString _fold(const QString& text);

// Whether the person's name stands in the recognised text: its two longest
// parts (4+ letters, else 3+) must both be among the text's a-z words. A
// part with a hyphen or an apostrophe ("N'Golo", "Alexander-Arnold") is found
// when every run of two letters or more in it is.
bool _name_matches(const QString& pool_name, const QString& ocr_text);

struct ScreenReading {
    std::optional<qint64> uid;
    QString text;
};

// The screen reading's answer. `uid` and `name` only for a confirmed person.
struct PlayerInfo {
    std::optional<qint64> uid;
    std::optional<QString> name;
    std::optional<QString> via;
    std::optional<QString> resolved_via = QStringLiteral("ocr");
    std::optional<QString> error;
    // "enable_show_ids", "unconfirmed_player", or "window_off_screen" (the
    // window is minimised or on another desktop)
    std::optional<QString> hint;
};

inline constexpr int _NAME_CACHE_LIMIT = 512;

// The confirmed person on screen. Never throws.
PlayerInfo current_player_info(std::optional<int> pid = std::nullopt);

// The uid on screen without confirmation; nothing when the game is not
// running or no uid is shown. A failing recognition engine throws ocr::OcrError.
std::optional<qint64> current_uid(std::optional<int> pid = std::nullopt);

// The person's name from memory, cached per game process (512 names, the
// oldest dropped first; absent names never cached).
std::optional<QString> _name_for(qint64 uid, int pid);

// Finds the window of `pid`, captures and reads it. No window or no capture:
// no uid and no text. A failure of the recognition engine is thrown as
// ocr::OcrError.
ScreenReading _read_screen(int pid);

}  // namespace fm26_live
