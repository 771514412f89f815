#pragma once
// The face library: every generated image is backed up to the user's
// Documents folder ("VO26 DA Direv") as <uid>_<safe name>_<yyyyMMdd-HHmmss>
// with .png or .jpg by its signature, so any face can be re-installed later.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace face_library {

struct Variant {
    QString path;
    QString ts;  // "yyyyMMdd-HHmmss"
};

struct GeneratedPlayer {
    std::optional<QString> name;
    QList<Variant> variants;  // newest first
};

// ASCII letters, digits, "_" and "-" kept, every other run one "_", trimmed of
// "_", at most 40 characters; "player" when nothing is left.
QString _safe_name(const std::optional<QString>& name);

// Writes the image into `dir` and answers its path; nothing on any failure.
std::optional<QString> save_backup(const QString& dir, const QByteArray& image, qint64 uid,
                                   const std::optional<QString>& name,
                                   const QDateTime& now = QDateTime::currentDateTime());

// The backups in `dir` grouped by uid in the order first met.
QList<QPair<qint64, GeneratedPlayer>> generated_players(const QString& dir);

}  // namespace face_library
