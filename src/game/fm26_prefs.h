#pragma once
// The game's three preferences that decide whether faces work at all: show
// pre-generated portraits for newgens, let custom pictures replace generated
// ones, and show unique ids in profile titles. The game keeps them as its
// engine's player preferences in the user's registry (on Linux the Wine
// prefix's user.reg), reads them at launch and writes them back at quit.
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace fm26_prefs {

inline const std::array<QString, 2> EDITIONS = {QStringLiteral("Football Manager 26 Demo"),
                                                QStringLiteral("Football Manager 26")};

struct Toggle {
    const char* tag;
    const char* prefix;     // the value name before the engine's "_h<hash>"
    const char* full_name;  // the name written when the value is missing
    const char* label;
};

// In tag order.
extern const std::array<Toggle, 3> TOGGLES;

// The label of a tag ("Show Unique IDs in Title Bar"), shown as it is.
QString LABELS(const QString& tag);

struct ToggleState {
    std::optional<qint64> newgen_portraits;
    std::optional<qint64> regenerate_images;
    std::optional<qint64> show_unique_ids;
    std::optional<QString> edition;
};

// `error` says why, whenever `ok` is false: the settings file cannot be read,
// holds no key of the game, a value in it is cut off, it cannot be saved, or
// the game runs and would put its own values back when it quits.
struct WriteResult {
    bool ok = false;
    QList<QString> wrote;
    std::optional<QString> edition;
    std::optional<QString> error;
};

// The edition of the running game, from the folder its modules load from.
std::optional<QString> _running_edition();

// One edition's state from its key, or nothing when the key is not there.
std::optional<ToggleState> _read_edition(const QString& user_reg, const QString& edition);

// The running edition's state first, then the others in order; all absent
// when no key can be read.
ToggleState read_toggles();
ToggleState _read_toggles(const QString& user_reg, const std::optional<QString>& running);

// Writes 1 into the three values of the detected edition.
WriteResult set_all_on();
WriteResult _set_all_on(const QString& user_reg, const std::optional<QString>& running);

// All three values exactly 1 (of `state`, or of a fresh reading).
bool all_ok(const std::optional<ToggleState>& state = std::nullopt);

// The user.reg of the Wine prefix the game uses.
QString _user_reg_path();

}  // namespace fm26_prefs
