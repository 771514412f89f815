#pragma once
// The game's live data folder and the face-pack configuration new portrait
// mappings are appended to. The data folder comes from a fixed chain of
// sources (the user's confirmed override, the game's own preference file,
// the Documents folder); every step reports what it did as a warning rather
// than failing. The pack is the largest face pack the game already loads,
// else the application's own pack, created on demand.
#include <QString>
#include <QStringList>
#include <optional>

namespace fm_paths {

inline const QString FM_PRODUCT = QStringLiteral("Football Manager 26");
inline const QString OWN_PACK_NAME = QStringLiteral("VO26 DA Direv");
inline constexpr qint64 READ_PIECE = 1048576;
inline const QByteArray RECORD_MARKER = QByteArrayLiteral("<record from=");
inline const QByteArray FACE_MARKER = QByteArrayLiteral("pictures/person");

struct Resolution {
    QString data_dir;
    QString faces_dir;
    QString target_config;
    QString pack_name;
    qint64 record_count = 0;
    bool needs_restart = false;
    bool created_own_pack = false;
    QString source_of_truth;
    std::optional<bool> fm_running;
    QStringList warnings;
};

struct DataDir {
    QString data_dir;
    QString source_of_truth;
    QStringList warnings;
};

// Full resolution: data folder, target pack, game probe. May create the own
// pack; throws OperationError when that fails.
Resolution resolve();

// The data folder alone: no pack search, no process probe, creates nothing.
DataDir _resolve_data_dir();

// The override folder when it still looks like a game data folder.
std::optional<QString> load_override();
// Writes the override file; a write failure is ignored.
void save_override(const QString& data_dir);
// Deletes the override file; a missing file or a failed delete is ignored.
void clear_override();

// --- the steps of the resolution ---

struct UserDataLocation {
    std::optional<QString> path;  // normalised, Windows form
    std::optional<QString> raw;   // the attribute as the game wrote it
    QStringList warnings;
};
UserDataLocation _read_user_data_location(const QString& file);
QString _user_data_location_file();

// Quotes stripped, environment references expanded (unknown names stay as
// written), normalised the Windows way with a UNC root kept. Nothing for an
// empty result.
std::optional<QString> _normalize_win_path(const QString& raw);

// A normalised path the game wrote, as a path of this system.
std::optional<QString> _native_path(const QString& windows_path);

DataDir _documents_dir();

// The Wine prefix the game's Windows user lives in, when the game runs under
// Wine; nothing where it runs natively.
std::optional<QString> _wine_prefix();

struct ProductDir {
    QString path;
    QStringList warnings;
};
ProductDir _find_fm_product_dir(const QString& sports_interactive);

std::optional<bool> _fm_running();

// --- target pack ---

struct ScanResult {
    qint64 count = 0;
    bool face = false;
    bool closed = false;  // holds "</list>" or "</record>", where a mapping goes
    bool readable = true;
};
struct Candidate {
    QString path;
    qint64 count = 0;
    bool face = false;
};
struct TargetPack {
    QString config;
    QString pack_name;
    qint64 record_count = 0;
};

ScanResult _scan_config(const QString& path);
QStringList _iter_config_xml(const QString& root);
// A configuration that cannot be read, or that has records but no closing
// tag to add one before, is skipped with a warning naming it (also added to
// `warnings`).
std::optional<Candidate> _best_config(const QString& root, bool faces_only = false, QStringList* warnings = nullptr);
std::optional<TargetPack> _find_target_pack(const QString& faces_dir, const QString& graphics_dir,
                                            QStringList* warnings = nullptr);
// The own pack's config.xml, created with a fresh configuration when missing
// and never rewritten. Throws OperationError.
QString _ensure_own_pack(const QString& faces_dir);
void _mkdirs(const QString& dir);
// Creates `path` holding exactly `bytes`, atomically and only when it does
// not exist yet; false when it existed. Throws OperationError.
bool _write_text(const QString& path, const QByteArray& bytes);

// The entry of `dir` named `name`, compared case-insensitively (the exact
// spelling first); `dir/name` when there is none.
QString _child(const QString& dir, const QString& name);
bool _holds(const QString& dir, const QString& name);

}  // namespace fm_paths
