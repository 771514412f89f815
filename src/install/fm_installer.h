#pragma once
// Puts generated portraits where the game shows them: the picture ids
// (tokens) of a person, one 260x310 PNG per token in the target face pack,
// one mapping record per token in the pack's config.xml, and the manifest of
// every token the application installed. Also tells whether a person has a
// face, counts and purges the application's own faces.
//
// Configurations are edited as bytes, never parsed or re-encoded, so content
// that is not valid UTF-8 survives; every rewrite has CR LF line ends and
// goes through a temporary file of its own and an atomic rename while holding
// the pack-configuration lock: a mutex between the threads of this process
// and an operating-system lock on "<config>.lock" between processes.
//
// A face is this installation's own in a pack only when the manifest says
// that this installation wrote its record into that pack's configuration;
// everything else in a pack is somebody else's and is never removed or
// overwritten, whatever pictures the face library holds.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <map>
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

// The tokens this installation wrote into the configuration (default: the
// resolved target); empty when resolution or reading fails.
QSet<QString> owned_tokens(const std::optional<QString>& config = std::nullopt);

// Every token mapped in the configuration (default: the resolved target);
// empty when resolution or reading fails.
QSet<QString> existing_face_tokens(const std::optional<QString>& config = std::nullopt);
bool has_face(qint64 uid, const QSet<QString>& tokens);

// Distinct uids among the owned tokens (default: those of this
// configuration) mapped in the configuration; 0 when resolution or reading
// fails.
int count_generated(const std::optional<QString>& config = std::nullopt,
                    const std::optional<QSet<QString>>& owned = std::nullopt);

// Removes the owned records (default: those of this configuration) and, by
// default, their images after backing the configuration up. Throws
// OperationError; a configuration that cannot be written is not touched.
PurgeResult purge_generated(const std::optional<QString>& config = std::nullopt, bool delete_images = true,
                            const std::optional<QSet<QString>>& owned = std::nullopt);

// Decoded, cut to the portrait's proportions keeping the head in frame,
// resized with Lanczos-3, opaque RGBA. Throws OperationError when the bytes
// are not an image.
QImage format_portrait(const QByteArray& bytes, QSize size = PORTRAIT_SIZE);

// Maps `token` in the configuration; false when it was mapped already.
// Throws OperationError.
bool append_mapping(const QString& config, const QString& token);

// Throws OperationError (undecodable image, unwritable pack or
// configuration, a configuration without a closing tag); then no image of a
// token that was not mapped before is left behind.
InstallResult install_face(qint64 uid, const QByteArray& image, const std::optional<QString>& config = std::nullopt);

// The game has no live reload of its graphics.
bool reload_skin();

// --- internals ---

std::mutex& _pack_config_lock();
QByteArray _record_line(const QString& token);
// Every line end CR LF; a CR LF already there stays one.
QByteArray _crlf(const QByteArray& bytes);
QSet<QString> _mapped_tokens(const QByteArray& config_bytes);

// One token of the manifest: the configurations this installation wrote its
// record into (each as `_pack_key` spells it). `legacy` marks a token of the
// former plain form, a bare string that names no pack: it counts as own in a
// pack only by the stricter rule of `_owned_in`.
struct ManifestEntry {
    QStringList packs;
    bool legacy = false;
};
struct Manifest {
    std::map<QString, ManifestEntry> entries;
    QList<QByteArray> unknown;  // elements of a later form, kept as they are
};
// Empty for a missing file and for one that is not a JSON array; `damaged`
// tells a file that is not JSON at all, which no writer replaces.
Manifest _read_manifest(bool* damaged = nullptr);
QByteArray _manifest_bytes(const Manifest& manifest);
// Every token the manifest names, in any pack.
QSet<QString> _manifest_tokens();
// Records that the tokens' record lines now stand in `config`. Called with
// the pack-configuration lock held; failures are swallowed.
void _record_manifest_tokens(const QString& config, const QStringList& tokens);
// The absolute, cleaned path that names a configuration in the manifest.
QString _pack_key(const QString& config);
// The tokens whose record stands in the configuration as the very line this
// installation writes, alone on its line but for indentation.
QSet<QString> _own_record_lines(const QByteArray& config_bytes);
// The tokens own in `config`: those the manifest records for this pack, and
// those of the former plain form whose own record line stands in it while
// the first backup (config.xml.bak: the pack before this installation's
// first change) exists and does not map them.
QSet<QString> _owned_in(const QString& config, const QByteArray& config_bytes, const Manifest& manifest);
// The install tokens of a uid that the configuration maps (from="<token>"),
// and those a record that is not own maps: by its from= token, or by a
// to="graphics/pictures/person/<token>/..." path (any letter case, either
// slash) under another image name.
struct PersonRecords {
    QSet<QString> mapped;
    QSet<QString> held_by_others;
};
PersonRecords _person_records(const QByteArray& config_bytes, qint64 uid, const QSet<QString>& own);

// Maps every token not mapped yet, in order, in one rewrite; false when all
// were mapped already. Throws OperationError.
bool _append_mappings(const QString& config, const QStringList& tokens);
// The bytes without the spans (sorted, apart): a line that holds nothing
// but blanks once its spans are gone goes whole, with its line end; every
// other line keeps its bytes and its line end.
QByteArray _cut_spans(const QByteArray& bytes, const std::vector<std::pair<qsizetype, qsizetype>>& spans);
// The file a write of `path` lands in: the final target of a symbolic link,
// else `path` itself.
QString _write_target(const QString& path);
// Throws OperationError naming `path` when the file is read-only (no write
// permission at all, the Windows read-only attribute) or cannot be opened for
// writing.
void _check_writable(const QString& path);
// "<folder>/<name>.<8 hex digits>.tmp": unique, and recognisable as a
// leftover of a killed writer of `path`.
QString _temp_for(const QString& path);
// Removes the leftovers `_temp_for(path)` names; only while holding the lock
// every writer of such files holds.
void _sweep_temps(const QString& path);
// Replaces the target of `path` with `bytes` through a temporary file beside
// it, flushed to the disk and closed before the rename; the file's
// permissions are kept. Throws OperationError naming `path`.
void _atomic_replace(const QString& path, const QByteArray& bytes);
// A copy with the source's timestamps that appears whole or not at all: the
// bytes go to a temporary file, flushed, that is then linked (else renamed)
// to `to`. False when it failed or `to` exists; `to` is never overwritten.
bool _copy_with_times(const QString& from, const QString& to);

}  // namespace fm_installer
