#pragma once
// Puts generated portraits where the game shows them: the picture ids
// (tokens) of a person, one 260x310 PNG per token in the target face pack,
// one mapping record per token in the pack's config.xml, and the manifest of
// every token the application installed. Also tells whether a person has a
// face, counts and purges the application's own faces.
//
// Configurations are edited as bytes, never parsed or re-encoded, so content
// that is not valid UTF-8 survives; every rewrite has CR LF line ends and
// goes through a temporary file and an atomic rename while holding the one
// process-wide pack-configuration lock.
#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace fm_installer {

inline constexpr qint64 NEWGEN_MIN = 2000000000;
inline constexpr QSize PORTRAIT_SIZE{260, 310};

struct InstallResult {
    qint64 uid = 0;
    QString token;
    bool regen = false;
    std::optional<QString> image;
    QString config;
    QString pack_name;
    bool mapping_added = false;
    bool created_own_pack = false;
    int skipped_foreign = 0;
    bool needs_restart = true;
    // Other packs under the same graphics folder that map the person too (their
    // folders below it): the game may show one of their faces instead.
    QStringList conflicts;
};

struct PurgeResult {
    int removed_config = 0;
    int deleted_files = 0;
    int skipped_foreign = 0;
    QString backup;
    QString config;
};

bool is_regen(qint64 uid);
QString token_for(qint64 uid);
QStringList tokens_for(qint64 uid);  // the "r-" form first for a regen

// Manifest tokens together with the tokens of every uid that names a file
// of the face library (default: the user's face library folder).
QSet<QString> owned_tokens(const std::optional<QString>& library_dir = std::nullopt);

// Every token mapped in the configuration (default: the resolved target);
// empty when resolution or reading fails.
QSet<QString> existing_face_tokens(const std::optional<QString>& config = std::nullopt);
bool has_face(qint64 uid, const QSet<QString>& tokens);

// Distinct uids among the owned tokens mapped in the configuration; 0 when
// resolution or reading fails.
int count_generated(const std::optional<QString>& config = std::nullopt,
                    const std::optional<QSet<QString>>& owned = std::nullopt);

// Removes the owned records (and, by default, their images) after backing
// the configuration up. Throws OperationError.
PurgeResult purge_generated(const std::optional<QString>& config = std::nullopt, bool delete_images = true,
                            const std::optional<QSet<QString>>& owned = std::nullopt);

// Decoded, cut to the portrait's proportions keeping the head in frame,
// resized with Lanczos-3, opaque RGBA. Throws OperationError when the bytes
// are not an image.
QImage format_portrait(const QByteArray& bytes, QSize size = PORTRAIT_SIZE);

// Maps `token` in the configuration; false when it was mapped already.
// Throws OperationError.
bool append_mapping(const QString& config, const QString& token);

// Throws OperationError (undecodable image, unwritable pack, a configuration
// without a closing tag); tokens installed before the failure stay.
InstallResult install_face(qint64 uid, const QByteArray& image, const std::optional<QString>& config = std::nullopt);

// The game has no live reload of its graphics.
bool reload_skin();

// --- internals ---

std::mutex& _pack_config_lock();
QByteArray _record_line(const QString& token);
// Every line end CR LF; a CR LF already there stays one.
QByteArray _crlf(const QByteArray& bytes);
QSet<QString> _mapped_tokens(const QByteArray& config_bytes);
QSet<QString> _manifest_tokens();
void _record_manifest_tokens(const QStringList& tokens);
// Maps every token not mapped yet, in order, in one rewrite; false when all
// were mapped already. Throws OperationError.
bool _append_mappings(const QString& config, const QStringList& tokens);
QByteArray _manifest_bytes(const QSet<QString>& tokens);
// The bytes without the spans (sorted, apart): a line that holds nothing
// but blanks once its spans are gone goes whole, with its line end; every
// other line keeps its bytes and its line end.
QByteArray _cut_spans(const QByteArray& bytes, const std::vector<std::pair<qsizetype, qsizetype>>& spans);
// Replaces `path` with `bytes` through "<path>.tmp". Throws OperationError.
void _atomic_replace(const QString& path, const QByteArray& bytes);
// A copy with the source's timestamps; false when it failed or `to` exists.
bool _copy_with_times(const QString& from, const QString& to);

}  // namespace fm_installer
