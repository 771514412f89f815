/*
 * Finds the game's data folder and the face pack configuration that new mappings go into.
 * resolve() drives it: _resolve_data_dir() tries the saved override, then the game's preference
 * file, then the Documents folder, and the pack search then walks the graphics folders below the
 * result. Each step adds its doubts to a list of warnings that ends up in the Resolution, so a
 * fallback stays visible to the caller. When no pack qualifies, resolve() creates one on disk, so
 * it is not a pure query and can throw OperationError. Letter case is ignored when folders are
 * looked up, because Windows names may sit on a case-sensitive file system under Wine.
 */
#include "install/fm_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include "common/errors.h"
#include "common/json_file.h"
#include "common/logging.h"
#include "common/std_path.h"
#include "common/user_paths.h"
#include "platform/file_sync.h"
#include "platform/known_folders.h"
#include "platform/long_path.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace fm_paths {
namespace {

// The empty list is there so that the file has closing tags from the start; _best_config treats a
// pack that has records but neither closing tag as damaged.
const QByteArray OWN_PACK_CONFIG = QByteArrayLiteral(
    "<record>\n"
    "\t<!-- VO26 DA Direv - generated pack. FM26 has no Reload Skin, so any\n"
    "\t     new face is indexed only on the next FM restart. -->\n"
    "\t<boolean id=\"preload\" value=\"false\"/>\n"
    "\t<boolean id=\"amap\" value=\"false\"/>\n"
    "\t<list id=\"maps\">\n"
    "\t</list>\n"
    "</record>\n");

QString join(const QString& dir, const QString& name) {
    return QDir(dir).filePath(name);
}

bool is_dir(const QString& path) {
    return QFileInfo(path).isDir();
}

fs::path to_fs(const QString& path) {
    return std_path::of(path);
}

QString from_fs(const fs::path& path) {
    return std_path::text(path);
}

QString from_std(const std::string& s) {
    return QString::fromStdString(s);
}

// The same path in the form to retry with after `ec`, where the system has
// a longer form of paths and rejected this one for its length.
std::optional<fs::path> longer(const QString& path, const std::error_code& ec) {
    // The path is made absolute and cleaned first, so that the retry form depends neither on the
    // current folder nor on "." and ".." parts.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (auto form = long_path::retry_form(absolute.toStdString(), ec)) {
        return to_fs(QString::fromStdString(*form));
    }
    return std::nullopt;
}

// Letters and digits of any script count, and so does a hyphen: "$A-B/x" refers to a variable
// named "A-B", and the slash ends the name.
bool is_var_char(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'-';
}

std::optional<QString> env_value(const QString& name) {
    if (auto v = known_folders::env(name.toStdString().c_str())) {
        return from_std(*v);
    }
    return std::nullopt;
}

// %NAME%, ${NAME} and $NAME; a reference to an unset variable stays.
QString expand_vars(const QString& s) {
    QString out;
    // The loop header has no increment because each path through the body moves i itself. A
    // replaced value goes straight to the output and is not scanned again, so a "%" or "$" inside
    // a variable's value stays literal.
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c == u'%') {
            const qsizetype close = s.indexOf(u'%', i + 1);
            // This one test rejects both a missing closing sign (-1) and an empty name. For "%%"
            // at i = 0, close is 1, which is not above 1, so the first sign is copied as text and
            // the scan goes on at the second.
            if (close > i + 1) {
                const QString name = s.mid(i + 1, close - i - 1);
                out += env_value(name).value_or(s.mid(i, close - i + 1));
                i = close + 1;
                continue;
            }
        } else if (c == u'$' && i + 1 < s.size()) {
            if (s[i + 1] == u'{') {
                const qsizetype close = s.indexOf(u'}', i + 2);
                // Same test with a two-character opening: "${}" at i = 0 gives close = 2, which is
                // not above 2, so it stays as text.
                if (close > i + 2) {
                    out += env_value(s.mid(i + 2, close - i - 2)).value_or(s.mid(i, close - i + 1));
                    i = close + 1;
                    continue;
                }
            } else if (is_var_char(s[i + 1])) {
                qsizetype end = i + 1;
                while (end < s.size() && is_var_char(s[end])) {
                    ++end;
                }
                out += env_value(s.mid(i + 1, end - i - 1)).value_or(s.mid(i, end - i));
                i = end;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// Removes whole runs at both ends, paired or not; a string of nothing but q comes back empty.
QString strip_chars(QString s, QChar q) {
    while (s.startsWith(q)) {
        s.remove(0, 1);
    }
    while (s.endsWith(q)) {
        s.chop(1);
    }
    return s;
}

// Windows normalisation: one separator kind, "." and ".." resolved, no
// trailing separator, the drive or UNC root kept.
QString normpath_windows(QString p) {
    // Works on the text alone and does not touch the disk, so a Windows path can be normalised on
    // any system before _native_path translates it.
    p.replace(u'/', u'\\');
    QString drive;
    QString rest = p;
    // Exactly two leading backslashes open a UNC path; with three or more the text is handled as
    // an ordinary rooted path.
    if (p.startsWith(QLatin1String("\\\\")) && !p.startsWith(QLatin1String("\\\\\\"))) {
        const qsizetype server_end = p.indexOf(u'\\', 2);
        const qsizetype share_end = server_end < 0 ? -1 : p.indexOf(u'\\', server_end + 1);
        // Server and share must both be non-empty. In "\\srv\share\a" server_end is 5 and
        // share_end is 11, so drive becomes "\\srv\share" and rest "\a". With no separator after
        // the share, the whole text is the drive.
        if (server_end > 2 && share_end != server_end + 1) {
            const qsizetype cut = share_end < 0 ? p.size() : share_end;
            drive = p.left(cut);
            rest = p.mid(cut);
        }
    } else if (p.size() >= 2 && p[1] == u':') {
        drive = p.left(2);
        rest = p.mid(2);
    }
    // A drive without a following backslash, as in "C:a", is relative to that drive's current
    // folder, so no backslash may be added to it.
    const bool rooted = rest.startsWith(u'\\');
    QStringList parts;
    for (const QString& part : rest.split(u'\\', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            // A ".." cancels the part before it. With nothing left to cancel it is dropped below a
            // root and kept in a relative path: "C:\a\..\..\b" becomes "C:\b", while "..\..\b"
            // stays as it is.
            if (!parts.isEmpty() && parts.last() != QLatin1String("..")) {
                parts.removeLast();
                continue;
            }
            if (rooted) {
                continue;
            }
        }
        parts << part;
    }
    QString out = drive + (rooted ? QStringLiteral("\\") : QString()) + parts.join(u'\\');
    // A relative path that cancels itself out, such as "a\..", means the current folder and must
    // not turn into an empty string.
    return out.isEmpty() ? QStringLiteral(".") : out;
}

QString lower_name(const QString& path) {
    // Cleaning drops a trailing slash, after which fileName() would otherwise be empty.
    return QFileInfo(QDir::cleanPath(path)).fileName().toLower();
}

// A graphics folder alone is too weak a sign, since other folders may have one too; the parent's
// name or one of three further entries must confirm it.
bool looks_like_data_dir(const QString& dir) {
    if (!_holds(dir, QStringLiteral("graphics"))) {
        return false;
    }
    const QString parent = QFileInfo(QDir::cleanPath(dir)).absolutePath();
    if (lower_name(parent) == QLatin1String("sports interactive")) {
        return true;
    }
    return _holds(dir, QStringLiteral("games")) || _holds(dir, QStringLiteral("settings")) ||
           _holds(dir, QStringLiteral("editor data"));
}

qsizetype count_markers(const QByteArray& buf) {
    // Built once and reused, because _scan_config calls this for each piece it reads. The searcher
    // keeps iterators into RECORD_MARKER, not a copy of it.
    static const std::boyer_moore_horspool_searcher search(RECORD_MARKER.cbegin(), RECORD_MARKER.cend());
    qsizetype n = 0;
    for (auto it = std::search(buf.cbegin(), buf.cend(), search); it != buf.cend();
         it = std::search(it + RECORD_MARKER.size(), buf.cend(), search)) {
        ++n;
    }
    return n;
}

// One folder of the walk: its config.xml files, then its subfolders, each
// in name order so that the walk is the same on every run. False when the
// walk was aborted.
bool walk(const fs::path& dir, const QString& root, QStringList& found) {
    std::error_code ec;
    std::vector<fs::path> files, dirs;
    for (fs::directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        // Asks about the entry itself and not what a link points to, so linked folders are not
        // entered and a link to a parent folder cannot make the walk endless.
        const fs::file_status link = it->symlink_status(ec);
        if (ec) {
            break;
        }
        if (fs::is_directory(link)) {
            dirs.push_back(it->path());
        } else if (from_fs(it->path().filename()).compare(QLatin1String("config.xml"), Qt::CaseInsensitive) == 0) {
            files.push_back(it->path());
        }
    }
    // Also catches a folder that could not be opened and a failed increment: both leave the
    // iterator at its end, so the loop finishes as if the folder were done and ec alone tells the
    // difference.
    if (ec) {
        logging::warning(QStringLiteral("scan of %1 aborted (%2)").arg(root, from_std(ec.message())));
        return false;
    }
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    for (const fs::path& f : files) {
        found << from_fs(f);
    }
    for (const fs::path& d : dirs) {
        // An abort further down ends the walk at each level above it. What was collected before
        // stays in found, and _iter_config_xml returns it.
        if (!walk(d, root, found)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// --- data folder ---

QString _child(const QString& dir, const QString& name) {
    // An exact match wins over one that differs in letter case. When neither exists the exact path
    // is returned anyway, so callers get a usable path for something yet to be created and must
    // check existence themselves.
    const QString exact = join(dir, name);
    if (QFileInfo::exists(exact)) {
        return exact;
    }
    const QDir d(dir);
    const QStringList entries = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0) {
            return d.filePath(e);
        }
    }
    return exact;
}

bool _holds(const QString& dir, const QString& name) {
    return QFileInfo::exists(_child(dir, name));
}

std::optional<QString> _normalize_win_path(const QString& raw) {
    if (raw.isEmpty()) {
        return std::nullopt;
    }
    QString s = raw.trimmed();
    // Quotes go before the second trim, because blanks may also stand inside them. Variables are
    // expanded before normpath_windows, since their values can bring separators of their own.
    s = strip_chars(s, u'"');
    s = strip_chars(s, u'\'');
    s = expand_vars(s.trimmed());
    if (s.isEmpty()) {
        return std::nullopt;
    }
    return normpath_windows(s);
}

std::optional<QString> _native_path(const QString& windows_path) {
    if (auto p = known_folders::native_path(windows_path.toStdString())) {
        return from_std(*p);
    }
    return std::nullopt;
}

QString _user_data_location_file() {
    const QString local = from_std(known_folders::local_appdata());
    // Without a local application data folder the result is empty, which _resolve_data_dir takes
    // as no preference file.
    if (local.isEmpty()) {
        return {};
    }
    return QDir(local).filePath(
        QStringLiteral("Sports Interactive/%1/Preferences/version 1/user_data_location.xml").arg(FM_PRODUCT));
}

UserDataLocation _read_user_data_location(const QString& file) {
    UserDataLocation out;
    std::optional<QString> raw;
    {
        QFile f(file);
        QString error;
        if (!f.open(QIODevice::ReadOnly)) {
            error = f.errorString();
        } else {
            QXmlStreamReader xml(&f);
            std::optional<QString> first;
            // Reads on to the end after the first non-empty path attribute is found, because an
            // error further down must still discard it. atEnd() also becomes true on an error, so
            // a broken document ends the loop.
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement && !first) {
                    const QString v = xml.attributes().value(QLatin1String("path")).toString();
                    if (!v.isEmpty()) {
                        first = v;
                    }
                }
            }
            // A document that breaks anywhere counts as unparsable as a whole.
            if (xml.hasError()) {
                error = xml.errorString();
            } else {
                raw = first;
            }
        }
        if (!error.isEmpty()) {
            out.warnings << QStringLiteral("user_data_location.xml unparsable (%1); trying regex").arg(error);
        }
    }
    // Reached for a broken document and also for a well-formed one without a usable path
    // attribute. The file is opened afresh because the XML reader has consumed the first handle.
    if (!raw) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            out.warnings << QStringLiteral("could not read user_data_location.xml (%1)").arg(f.errorString());
        } else {
            const QString text = from_std(json_file::decode_utf8_lossy(f.readAll()));
            static const QRegularExpression dq(QStringLiteral("path\\s*=\\s*\"([^\"]+)\""));
            static const QRegularExpression sq(QStringLiteral("path\\s*=\\s*'([^']+)'"));
            // The double-quoted form is searched through the whole text before the single-quoted
            // one is tried. Both patterns need at least one character, so path="" does not match.
            if (auto m = dq.match(text); m.hasMatch()) {
                raw = m.captured(1);
            } else if (auto m2 = sq.match(text); m2.hasMatch()) {
                raw = m2.captured(1);
            }
        }
    }
    if (!raw) {
        out.warnings << QStringLiteral("user_data_location.xml present but has no path attribute");
        return out;
    }
    // The text as found is kept beside the normalised path so that _resolve_data_dir can show both
    // in its warning.
    out.raw = raw;
    out.path = _normalize_win_path(*raw);
    return out;
}

std::optional<QString> _wine_prefix() {
    const auto root = known_folders::compat_root();
    return root ? std::optional<QString>(from_std(*root)) : std::nullopt;
}

DataDir _documents_dir() {
    DataDir out;
    const known_folders::FolderAnswer known = known_folders::documents_known_folder();
    if (known.path && !known.path->empty()) {
        // The first source that gives a non-empty path wins. The warnings of sources that failed
        // travel with the later answer, so the caller can see why a weaker one was used.
        return {from_std(*known.path), QStringLiteral("documents_knownfolder"), {}};
    }
    if (known.warning) {
        out.warnings << from_std(*known.warning);
    }
    const known_folders::FolderAnswer reg = known_folders::documents_shell_folder();
    if (reg.path && !reg.path->empty()) {
        return {from_std(*reg.path), QStringLiteral("documents_registry"), out.warnings};
    }
    if (reg.warning) {
        out.warnings << from_std(*reg.warning);
    }
    const auto profile = known_folders::env("USERPROFILE");
    const QString base = QDir::cleanPath(from_std(profile ? *profile : known_folders::home_dir()));
    out.data_dir = join(base, QStringLiteral("Documents"));
    out.source_of_truth = QStringLiteral("userprofile_fallback");
    out.warnings << QStringLiteral("Documents resolved by %USERPROFILE% fallback");
    return out;
}

ProductDir _find_fm_product_dir(const QString& sports_interactive) {
    // The expected name is tried first, in any letter case; the search by prefix below runs only
    // when it is absent.
    const QString exact = _child(sports_interactive, FM_PRODUCT);
    if (QFileInfo::exists(exact)) {
        return {exact, {}};
    }
    if (is_dir(sports_interactive)) {
        struct Entry {
            QString path;
            QString lower;
            bool graphics;
        };
        std::vector<Entry> matches;
        const QDir si(sports_interactive);
        for (const QFileInfo& e : si.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString lower = e.fileName().toLower();
            if (lower.startsWith(QLatin1String("football manager 26"))) {
                matches.push_back({e.filePath(), lower, _holds(e.filePath(), QStringLiteral("graphics"))});
            }
        }
        // A folder that already has graphics comes first, then the lower-case name decides.
        // "football manager 26 b" with graphics thus beats "football manager 26 a" without.
        std::stable_sort(matches.begin(), matches.end(), [](const Entry& a, const Entry& b) {
            if (a.graphics != b.graphics) {
                return a.graphics;
            }
            return a.lower < b.lower;
        });
        if (!matches.empty()) {
            const QString name = QFileInfo(matches.front().path).fileName();
            return {matches.front().path, {QStringLiteral("FM product folder resolved by glob to '%1'").arg(name)}};
        }
    }
    // Nothing matched, so the expected path is returned although it may not exist; _mkdirs later
    // creates the missing parents along with the new pack.
    return {join(sports_interactive, FM_PRODUCT), {}};
}

std::optional<QString> load_override() {
    const auto bytes = json_file::read_bytes(user_paths::override_file());
    if (!bytes) {
        return std::nullopt;
    }
    const auto obj = json_file::parse_object(*bytes);
    if (!obj || !obj->contains("data_dir") || !(*obj)["data_dir"].is_string()) {
        return std::nullopt;
    }
    const QString dir = from_std((*obj)["data_dir"].get<std::string>()).trimmed();
    // The saved folder is checked again on each load. If it has been moved, deleted or emptied of
    // its typical entries, the override counts as absent and the automatic search takes over.
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir) || !QFileInfo::exists(dir) || !looks_like_data_dir(dir)) {
        return std::nullopt;
    }
    return dir;
}

void save_override(const QString& data_dir) {
    const QString file = user_paths::override_file();
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The last argument of dump() escapes non-ASCII characters, so the file is plain ASCII
    // whatever the folder is called. load_override reads data_dir alone and ignores "confirmed".
    const std::string text =
        "{\"data_dir\": " + ojson(data_dir.toStdString()).dump(-1, ' ', true) + ", \"confirmed\": true}";
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
}

void clear_override() {
    QFile::remove(user_paths::override_file());
}

DataDir _resolve_data_dir() {
    // An accepted override ends the search at once; neither the preference file nor Documents is
    // consulted.
    if (auto o = load_override()) {
        return {*o, QStringLiteral("user_override"), {}};
    }
    QStringList warnings;
    // Which Wine prefix the game's folders come from is a guess among
    // several; the warnings say which was taken and why.
    for (const std::string& note : known_folders::user_folder_notes()) {
        warnings << QString::fromStdString(note);
    }
    const QString pref = _user_data_location_file();
    if (!pref.isEmpty() && QFileInfo::exists(pref)) {
        const UserDataLocation loc = _read_user_data_location(pref);
        warnings << loc.warnings;
        if (loc.path) {
            // A Windows path may have no native counterpart, so a missing translation and a
            // missing folder are handled alike: a warning, then Documents.
            const auto native = _native_path(*loc.path);
            if (native && QFileInfo::exists(*native)) {
                logging::info(QStringLiteral("data dir from user_data_location.xml: %1").arg(*native));
                return {*native, QStringLiteral("user_data_location.xml"), warnings};
            }
            const QString w = QStringLiteral(
                                  "user_data_location.xml points to '%1' (normalised %2) which does not exist; "
                                  "falling back to Documents")
                                  .arg(*loc.raw, native.value_or(*loc.path));
            logging::warning(w);
            warnings << w;
        }
    }
    const DataDir docs = _documents_dir();
    warnings << docs.warnings;
    const ProductDir product = _find_fm_product_dir(_child(docs.data_dir, QStringLiteral("Sports Interactive")));
    warnings << product.warnings;
    logging::info(QStringLiteral("data dir from %1: %2").arg(docs.source_of_truth, product.path));
    return {product.path, docs.source_of_truth, warnings};
}

std::optional<bool> _fm_running() {
    return process::fm_exe_running();
}

Resolution resolve() {
    Resolution r;
    const DataDir dd = _resolve_data_dir();
    r.data_dir = dd.data_dir;
    r.source_of_truth = dd.source_of_truth;
    r.warnings = dd.warnings;
    const QString graphics = _child(r.data_dir, QStringLiteral("graphics"));
    r.faces_dir = _child(graphics, QStringLiteral("faces"));
    // A pack under faces is preferred; the graphics folder is passed along for the second, wider
    // search. Both add the packs they skip to r.warnings.
    if (auto pack = _find_target_pack(r.faces_dir, graphics, &r.warnings)) {
        r.target_config = pack->config;
        r.pack_name = pack->pack_name;
        r.record_count = pack->record_count;
    } else {
        // Writes to the disk and throws OperationError when the folder or its configuration cannot
        // be created; no Resolution is returned then.
        r.target_config = _ensure_own_pack(r.faces_dir);
        r.pack_name = OWN_PACK_NAME;
        r.record_count = 0;
        r.needs_restart = true;
        r.created_own_pack = true;
        const QString w =
            QStringLiteral("no existing face pack found; created '%1' -> FM must restart once before it is indexed")
                .arg(OWN_PACK_NAME);
        logging::warning(w);
        r.warnings << w;
    }
    r.fm_running = _fm_running();
    logging::info(QStringLiteral("resolved: pack='%1' records=%2 needs_restart=%3 (source=%4)")
                      .arg(r.pack_name)
                      .arg(r.record_count)
                      .arg(r.needs_restart ? QStringLiteral("True") : QStringLiteral("False"), r.source_of_truth));
    return r;
}

// --- target pack ---

ScanResult _scan_config(const QString& path) {
    ScanResult r;
    // Qt hands Windows the extended-length form of a long path by itself.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        logging::warning(QStringLiteral("cannot read %1 (%2)").arg(path, f.errorString()));
        // The counts gathered so far are dropped too: a result marked unreadable says nothing
        // about the content.
        return {.readable = false};
    }
    // One byte less than a marker: too short to hold a whole one, so none is counted twice, yet
    // enough to complete one cut by a piece boundary. With a 10-byte marker, 9 bytes are kept; if
    // 4 bytes of it end one piece, the next 6 complete it. The other texts searched for below must
    // not be longer than the marker, or a cut one could be missed.
    const qsizetype carry_len = RECORD_MARKER.size() - 1;
    QByteArray buf;
    QByteArray piece(READ_PIECE, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(piece.data(), READ_PIECE);
        if (n < 0) {
            logging::warning(QStringLiteral("cannot read %1 (%2)").arg(path, f.errorString()));
            return {.readable = false};
        }
        if (n == 0) {
            break;
        }
        buf.append(piece.constData(), n);
        r.count += count_markers(buf);
        if (!r.face && buf.contains(FACE_MARKER)) {
            r.face = true;
        }
        if (!r.closed && (buf.contains("</list>") || buf.contains("</record>"))) {
            r.closed = true;
        }
        // Dropping everything but the tail keeps memory use at about one piece, however large the
        // configuration is.
        buf = buf.size() > carry_len ? buf.right(carry_len) : buf;
    }
    return r;
}

QStringList _iter_config_xml(const QString& root) {
    QStringList found;
    if (root.isEmpty() || !is_dir(root)) {
        return found;
    }
    walk(to_fs(root), root, found);
    return found;
}

std::optional<Candidate> _best_config(const QString& root, bool faces_only, QStringList* warnings) {
    std::optional<Candidate> best;
    for (const QString& cfg : _iter_config_xml(root)) {
        const ScanResult s = _scan_config(cfg);
        // A pack no mapping can be added to would fail every install; the
        // next one takes the faces instead.
        const bool damaged = !s.readable || (s.count > 0 && !s.closed);
        // The search limited to faces stays silent about a damaged pack without the face marker,
        // since it was no candidate anyway. An unreadable one is reported, because nobody can tell
        // what it holds.
        if (damaged && (!faces_only || s.face || !s.readable)) {
            const QString w = s.readable ? QStringLiteral("skipped the face pack %1: no </list> or </record>").arg(cfg)
                                         : QStringLiteral("skipped the face pack %1: it cannot be read").arg(cfg);
            logging::warning(w);
            // The faces folder normally lies below graphics, so the second search can meet the
            // same damaged pack again; it is listed once.
            if (warnings && !warnings->contains(w)) {
                warnings->append(w);
            }
        }
        if (damaged || s.count == 0 || (faces_only && !s.face)) {
            continue;
        }
        // The pair compares the face flag first and the count second: a face pack with 10 records
        // beats another kind with 5000, and one with 300 beats the one with 10. On a tie the
        // earlier pack stays, and the sorted walk makes that the same one on each run.
        if (!best || std::pair(s.face, s.count) > std::pair(best->face, best->count)) {
            best = Candidate{cfg, s.count, s.face};
        }
    }
    return best;
}

std::optional<TargetPack> _find_target_pack(const QString& faces_dir, const QString& graphics_dir,
                                            QStringList* warnings) {
    // Inside faces any pack with records will do. The wider search accepts face packs only,
    // otherwise a large pack of other pictures could be chosen as the target.
    auto best = _best_config(faces_dir, false, warnings);
    if (!best && is_dir(graphics_dir)) {
        best = _best_config(graphics_dir, true, warnings);
    }
    if (!best) {
        return std::nullopt;
    }
    // The pack is named after the folder that holds its config.xml, not after anything in the
    // file.
    return TargetPack{best->path, QFileInfo(best->path).dir().dirName(), best->count};
}

void _mkdirs(const QString& dir) {
    std::error_code ec;
    // A folder that already exists is no error here, so the call can be repeated freely.
    fs::create_directories(to_fs(dir), ec);
    if (ec) {
        if (const auto retry = longer(dir, ec)) {
            ec.clear();
            fs::create_directories(*retry, ec);
        }
    }
    if (ec) {
        throw OperationError(QStringLiteral("cannot create folder %1: %2").arg(dir, from_std(ec.message())));
    }
}

bool _write_text(const QString& path, const QByteArray& bytes) {
    // Returns true when this call created the file and false when one was already there, whose
    // content is left alone; other failures throw.
    const QFileInfo target(path);
    if (target.exists()) {
        return false;
    }
    // Written beside the target and linked into place, so that a reader (or a
    // crash) never sees a half-written file and a file that appeared in the
    // meantime is never replaced.
    QString tmp_name;
    {
        // The temporary file must be in the target's own folder, because a hard link cannot cross
        // file systems.
        QTemporaryFile tmp(join(target.absolutePath(), target.fileName() + QStringLiteral(".XXXXXX.tmp")));
        // The bytes reach the disk before the link is made, so the final name does not appear
        // ahead of its content. If a step fails, auto-removal is still on and the throw cleans up
        // the temporary file.
        if (!tmp.open() || tmp.write(bytes) != bytes.size() || !tmp.flush() ||
            !file_sync::flush_to_disk(tmp.handle())) {
            throw OperationError(QStringLiteral("cannot write %1: %2").arg(path, tmp.errorString()));
        }
        tmp_name = tmp.fileName();
        tmp.setAutoRemove(false);
    }
    // Only the end of a QTemporaryFile closes its file, and Windows links no
    // open file; the temporary name goes once the link holds the bytes.
    struct Remove {
        const QString& name;
        ~Remove() { QFile::remove(name); }
    } remove_tmp{tmp_name};
    std::error_code ec;
    // Unlike a rename, making a hard link fails when the target exists; that failure is what
    // protects a file created since the check at the top.
    fs::create_hard_link(to_fs(tmp_name), to_fs(target.absoluteFilePath()), ec);
    if (ec) {
        const auto from = longer(tmp_name, ec);
        const auto to = longer(target.absoluteFilePath(), ec);
        // Both names are retried in the longer form together; if either has none, ec keeps the
        // first error for the tests below.
        if (from && to) {
            ec.clear();
            fs::create_hard_link(*from, *to, ec);
        }
    }
    if (!ec) {
        return true;
    }
    if (ec == std::errc::file_exists) {
        return false;
    }
    // A file system without hard links: create the file exclusively instead.
    QFile f(path);
    // NewOnly makes the system refuse an existing file, so the rule of not replacing one holds on
    // this path too. The content is written in place here, so a reader can see it unfinished.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(path)) {
            return false;
        }
        throw OperationError(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
    }
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        throw OperationError(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
    }
    return true;
}

QString _ensure_own_pack(const QString& faces_dir) {
    const QString dir = join(faces_dir, OWN_PACK_NAME);
    _mkdirs(dir);
    const QString cfg = join(dir, QStringLiteral("config.xml"));
    // The result is ignored on purpose: false means that a configuration is already there, and its
    // mappings must be kept.
    _write_text(cfg, OWN_PACK_CONFIG);
    return cfg;
}

}  // namespace fm_paths
