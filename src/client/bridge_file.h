#pragma once
// The bridge file current_player.txt: written by the optional game-side
// plug-in with the database row of the person on screen ("idx:<n>"). Read by
// the client's detection and followed by the overlay, by this one rule: a file
// counts only while it is fresh and small, so a file left by a closed game
// never selects anyone.
#include <QDateTime>
#include <QString>
#include <optional>

namespace bridge_file {

inline constexpr qint64 MAX_AGE_MS = 10000;
inline constexpr qint64 MAX_BYTES = 1024;

// The file's text, white space stripped, while it counts: present, modified
// at most 10 s before `now`, at most 1024 bytes and readable.
std::optional<QString> reading(const QString& path, const QDateTime& now);

// The row index a reading names ("idx:<n>"), or nothing.
std::optional<qint64> row_index(const QString& reading);

}  // namespace bridge_file
