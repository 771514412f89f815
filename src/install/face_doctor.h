#pragma once
// Why a person's face does not show in the game: one check per cause, each
// decided from outside the game (the data folder, the target pack and its
// record lines and images, other packs that map the same person, the game's
// preferences, and whether the game has run since the install). It only
// reads: it creates no pack and writes nothing.
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "common/json_file.h"

namespace face_doctor {

// What the program itself can do about a finding.
enum class Action { none, install_saved, generate, enable_preferences, restart_game };

struct Finding {
    QString code;         // data_folder, pack, mapping, image, conflict, preferences, restart
    bool ok = false;      // true only when known to be fine
    bool decided = true;  // false when the check could not tell
    QString text;         // what was found, in the current language
    QString fix;          // what to do; empty when ok
    Action action = Action::none;
    ojson details = ojson::object();  // the paths, packs and sizes that prove it
};

struct Report {
    qint64 uid = 0;
    QList<Finding> findings;  // in the order of the codes above
};

struct Options {
    // The game's processes; discovered by name when not given.
    std::optional<std::vector<int>> game_pids;
    // The face library to look for a saved face in; the user's when not given.
    std::optional<QString> library_dir;
};

Report diagnose(qint64 uid, const Options& options = {});

// The finding of `code`, or nothing.
const Finding* find(const Report& report, const QString& code);

// "install_saved", "enable_preferences", ...; empty for none.
QString action_name(Action action);

ojson to_json(const Report& report);

}  // namespace face_doctor
