#include "install/fm_installer.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "common/errors.h"
#include "common/json_file.h"
#include "common/std_path.h"
#include "common/user_paths.h"
#include "install/fm_paths.h"
#include "install/lanczos.h"
#include "platform/file_lock.h"
#include "platform/file_sync.h"

namespace fs = std::filesystem;

namespace fm_installer {
namespace {

// UTF-16 both ways: a narrow string would be taken in the ANSI code page on
// Windows and mangle every name outside it.
fs::path to_fs(const QString& path) {
    return std_path::of(path);
}

QString from_std(const std::string& text) {
    return QString::fromStdString(text);
}

QString pack_folder(const QString& config) {
    return QFileInfo(config).absolutePath();
}

QString decode(const QByteArray& bytes) {
    return QString::fromStdString(json_file::decode_utf8_lossy(bytes));
}

QByteArray read_config(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw OperationError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        throw OperationError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    }
    return bytes;
}

QString resolved_config(const std::optional<QString>& config) {
    return config ? *config : fm_paths::resolve().target_config;
}

QByteArray encode_png(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A middle compression level: a third of the default's time for a file
    // about a tenth larger.
    if (!image.save(&buffer, "PNG", 50)) {
        throw OperationError(QStringLiteral("cannot encode the portrait as PNG"));
    }
    return png;
}

// RGB with the alpha channel dropped, not composited over a background.
QImage drop_alpha(const QImage& src) {
    if (!src.hasAlphaChannel()) {
        return src.convertToFormat(QImage::Format_RGB888);
    }
    const QImage argb = src.convertToFormat(QImage::Format_ARGB32);
    QImage out(argb.size(), QImage::Format_RGB888);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* o = out.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            o[3 * x] = static_cast<uchar>(qRed(in[x]));
            o[3 * x + 1] = static_cast<uchar>(qGreen(in[x]));
            o[3 * x + 2] = static_cast<uchar>(qBlue(in[x]));
        }
    }
    return out;
}

// Images are written outside the pack-configuration lock, so each writer
// gets a temporary file of its own before the rename, and the rename bears
// another writer's replace of the same portrait at the same moment (on
// Windows a plain one is then refused).
void write_image(const QString& path, const QByteArray& png) {
    _atomic_replace(path, png);
}

// Whether `bytes` holds from="<token>" (closed by the quote, so token 123
// is not taken for 1234 or r-123). A skipping search: configurations are
// megabytes and every install asks this for each of its tokens.
bool maps(const QByteArray& bytes, const QString& token) {
    const QByteArray needle = "from=\"" + token.toUtf8() + "\"";
    const std::boyer_moore_horspool_searcher search(needle.cbegin(), needle.cend());
    return std::search(bytes.cbegin(), bytes.cend(), search) != bytes.cend();
}

}  // namespace

bool is_regen(qint64 uid) {
    return uid >= NEWGEN_MIN;
}

QString token_for(qint64 uid) {
    return is_regen(uid) ? QStringLiteral("r-%1").arg(uid) : QString::number(uid);
}

QStringList tokens_for(qint64 uid) {
    if (is_regen(uid)) {
        return {QStringLiteral("r-%1").arg(uid), QString::number(uid)};
    }
    return {QString::number(uid)};
}

std::mutex& _pack_config_lock() {
    static std::mutex lock;
    return lock;
}

QByteArray _record_line(const QString& token) {
    const QByteArray t = token.toUtf8();
    return "<record from=\"" + t + "\" to=\"graphics/pictures/person/" + t + "/portrait\"/>\r\n";
}

QByteArray _crlf(const QByteArray& bytes) {
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    // Most configurations were rewritten before and need no change: look for
    // a bare LF or a bare CR first, jumping from line end to line end.
    bool clean = true;
    for (const char* at = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(n))); at != nullptr;
         at = static_cast<const char*>(std::memchr(at + 1, '\n', static_cast<size_t>(p + n - at - 1)))) {
        if (at == p || at[-1] != '\r') {
            clean = false;
            break;
        }
    }
    if (clean) {
        for (const char* at = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(n))); at != nullptr;
             at = static_cast<const char*>(std::memchr(at + 1, '\r', static_cast<size_t>(p + n - at - 1)))) {
            if (at + 1 == p + n || at[1] != '\n') {
                clean = false;
                break;
            }
        }
    }
    if (clean) {
        return bytes;
    }
    QByteArray out;
    out.reserve(n + n / 16 + 2);
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '\r') {
            out.append("\r\n", 2);
            if (i + 1 < n && p[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            out.append("\r\n", 2);
        } else {
            out.append(c);
        }
    }
    return out;
}

QSet<QString> _mapped_tokens(const QByteArray& config_bytes) {
    static const QByteArray open = QByteArrayLiteral("from=\"");
    QSet<QString> tokens;
    for (qsizetype at = config_bytes.indexOf(open); at >= 0;) {
        const qsizetype start = at + open.size();
        const qsizetype close = config_bytes.indexOf('"', start);
        if (close < 0) {
            break;
        }
        if (close == start) {  // from="" maps nothing; the pattern goes on after the quote
            at = config_bytes.indexOf(open, at + 1);
            continue;
        }
        const QByteArray token = config_bytes.mid(start, close - start);
        const bool ascii = std::all_of(token.cbegin(), token.cend(), [](char c) { return c >= 0; });
        tokens.insert(ascii ? QString::fromLatin1(token) : decode(token));
        at = config_bytes.indexOf(open, close + 1);
    }
    return tokens;
}

QString _write_target(const QString& path) {
    std::error_code ec;
    const fs::path p = to_fs(path);
    if (!fs::is_symlink(fs::symlink_status(p, ec))) {
        return path;
    }
    const fs::path target = fs::canonical(p, ec);
    if (ec) {
        throw OperationError(
            QStringLiteral("cannot write %1: the link leads nowhere (%2)").arg(path, from_std(ec.message())));
    }
    return QString::fromStdU16String(target.u16string());
}

void _check_writable(const QString& path) {
    const QString target = _write_target(path);
    std::error_code ec;
    const fs::perms perms = fs::status(to_fs(target), ec).permissions();
    constexpr fs::perms any_write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // The permission bits, not only the access check: an administrator may
    // write anything, yet a file the user made read-only stays as it is.
    if (!ec && (perms & any_write) == fs::perms::none) {
        throw OperationError(QStringLiteral("cannot write %1: the file is read-only").arg(path));
    }
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw OperationError(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
    }
}

QString _temp_for(const QString& path) {
    const QFileInfo info(path);
    const quint32 n = QRandomGenerator::system()->generate();
    return info.absolutePath() + QLatin1Char('/') + info.fileName() +
           QStringLiteral(".%1.tmp").arg(n, 8, 16, QLatin1Char('0'));
}

namespace {

// ".<8 lower-case hex digits>.tmp", the tail _temp_for gives a name. Plain
// characters rather than a pattern: installs run on many threads at once,
// and a pattern's compiled matcher keeps state per thread.
bool temp_tail(QStringView tail) {
    if (tail.size() != 13 || tail[0] != u'.' || !tail.endsWith(u".tmp")) {
        return false;
    }
    return std::all_of(tail.begin() + 1, tail.begin() + 9,
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

}  // namespace

void _sweep_temps(const QString& path) {
    const QFileInfo info(path);
    const QDir dir(info.absolutePath());
    const QString prefix = info.fileName();
    for (const QString& file : dir.entryList({prefix + QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden)) {
        if (file.startsWith(prefix) && temp_tail(QStringView(file).mid(prefix.size()))) {
            QFile::remove(dir.filePath(file));
        }
    }
}

namespace {

// A crash leaves at most one temporary file behind, and a pack folder may
// hold tens of thousands of pictures: each process looks for leftovers once
// per file it writes, not at every write.
void sweep_once(const QString& path) {
    static std::mutex lock;
    static QSet<QString> swept;
    const std::lock_guard guard(lock);
    if (!swept.contains(path)) {
        swept.insert(path);
        _sweep_temps(path);
    }
}

// Writes `bytes` to a new temporary file for `path`, flushed to the disk and
// closed (a file still open cannot be renamed on Windows). Answers its name,
// or nothing with `why` set.
std::optional<QString> write_temp(const QString& path, const QByteArray& bytes, QString& why) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString tmp = _temp_for(path);
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(tmp)) {
                continue;
            }
            why = f.errorString();
            return std::nullopt;
        }
        if (f.write(bytes) != bytes.size() || !f.flush() || !file_sync::flush_to_disk(f.handle())) {
            why = f.errorString();
            f.close();
            QFile::remove(tmp);
            return std::nullopt;
        }
        f.close();
        if (f.error() != QFileDevice::NoError) {
            why = f.errorString();
            QFile::remove(tmp);
            return std::nullopt;
        }
        return tmp;
    }
    why = QStringLiteral("no free temporary name");
    return std::nullopt;
}

}  // namespace

void _atomic_replace(const QString& path, const QByteArray& bytes) {
    const QString target = _write_target(path);
    QString why;
    const auto tmp = write_temp(target, bytes, why);
    if (!tmp) {
        throw OperationError(QStringLiteral("cannot write %1: %2").arg(path, why));
    }
    std::error_code ec;
    const fs::file_status old = fs::status(to_fs(target), ec);
    if (!ec && fs::exists(old)) {
        fs::permissions(to_fs(*tmp), old.permissions(), ec);  // a failure keeps the default permissions
    }
    std::string error;
    if (!file_sync::replace_file(tmp->toStdString(), target.toStdString(), error)) {
        QFile::remove(*tmp);
        throw OperationError(QStringLiteral("cannot replace %1: %2").arg(path, from_std(error)));
    }
}

bool _copy_with_times(const QString& from, const QString& to) {
    if (QFileInfo::exists(to)) {
        return false;
    }
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        return false;
    }
    in.close();
    // The temporary file is named after the configuration, so that the
    // leftover of a killed copy is swept with the configuration's own.
    QString why;
    const auto tmp = write_temp(from, bytes, why);
    if (!tmp) {
        return false;
    }
    std::error_code ec;
    const auto stamp = fs::last_write_time(to_fs(from), ec);
    if (!ec) {
        fs::last_write_time(to_fs(*tmp), stamp, ec);
    }
    ec.clear();
    // A link never replaces a file that exists; renaming does, so it is only
    // the fall-back of file systems without links.
    fs::create_hard_link(to_fs(*tmp), to_fs(to), ec);
    if (ec && ec != std::errc::file_exists && !QFileInfo::exists(to)) {
        ec.clear();
        fs::rename(to_fs(*tmp), to_fs(to), ec);
        if (!ec) {
            return true;
        }
    }
    QFile::remove(*tmp);
    return !ec;
}

// --- the pack-configuration lock ---

namespace {

// The mutex between this process's threads, then the lock file between
// processes, beside the file the writes land in so that every way to name
// the configuration meets the same lock.
class PackLock {
public:
    explicit PackLock(const QString& lock_file) : _threads(_pack_config_lock()) {
        try {
            _processes.emplace(lock_file.toStdString());
        } catch (const std::exception& e) {
            throw OperationError(QString::fromStdString(e.what()));
        }
    }

private:
    std::lock_guard<std::mutex> _threads;
    std::optional<file_lock::Exclusive> _processes;
};

// A configuration that is not there fails as its read would, before a lock
// file is left in a folder that holds no pack.
QString config_lock_file(const QString& config) {
    if (!QFileInfo::exists(config)) {
        read_config(config);
    }
    return _write_target(config) + QStringLiteral(".lock");
}

}  // namespace

// --- manifest ---

QString _pack_key(const QString& config) {
    return QDir::cleanPath(QFileInfo(config).absoluteFilePath());
}

QByteArray _manifest_bytes(const Manifest& manifest) {
    QList<QByteArray> lines;
    for (const auto& [token, entry] : manifest.entries) {
        const std::string t = token.toStdString();
        if (entry.legacy) {
            lines << QByteArray::fromStdString(ojson(t).dump(-1, ' ', true));
        }
        if (!entry.packs.isEmpty()) {
            QStringList packs = entry.packs;
            packs.sort();
            ojson item = {{"token", t}, {"packs", ojson::array()}};
            for (const QString& pack : packs) {
                item["packs"].push_back(pack.toStdString());
            }
            lines << QByteArray::fromStdString(item.dump(-1, ' ', true));
        }
    }
    lines << manifest.unknown;
    if (lines.isEmpty()) {
        return QByteArrayLiteral("[]");
    }
    return "[\r\n" + lines.join(",\r\n") + "\r\n]";
}

Manifest _read_manifest(bool* damaged) {
    Manifest m;
    if (damaged) {
        *damaged = false;
    }
    const QString path = user_paths::manifest_file();
    if (!QFileInfo::exists(path)) {
        return m;
    }
    const auto bytes = json_file::read_bytes(path);
    const ojson value =
        bytes ? ojson::parse(json_file::decode_utf8_lossy(*bytes), nullptr, false) : ojson(ojson::value_t::discarded);
    if (value.is_discarded() || !value.is_array()) {
        if (damaged) {
            *damaged = value.is_discarded();
        }
        return m;
    }
    for (const auto& item : value) {
        if (item.is_string()) {
            m.entries[QString::fromStdString(item.get<std::string>())].legacy = true;
            continue;
        }
        QStringList packs;
        if (item.is_object() && item.contains("token") && item["token"].is_string() && item.contains("packs") &&
            item["packs"].is_array()) {
            for (const auto& pack : item["packs"]) {
                if (pack.is_string()) {
                    packs << QString::fromStdString(pack.get<std::string>());
                }
            }
        }
        if (packs.isEmpty()) {
            m.unknown << QByteArray::fromStdString(item.dump(-1, ' ', true));
            continue;
        }
        ManifestEntry& e = m.entries[QString::fromStdString(item["token"].get<std::string>())];
        for (const QString& key : packs) {
            if (!e.packs.contains(key)) {
                e.packs << key;
            }
        }
    }
    return m;
}

QSet<QString> _manifest_tokens() {
    QSet<QString> tokens;
    for (const auto& [token, entry] : _read_manifest().entries) {
        tokens.insert(token);
    }
    return tokens;
}

void _record_manifest_tokens(const QString& config, const QStringList& new_tokens) {
    const QString path = user_paths::manifest_file();
    const QString key = _pack_key(config);
    try {
        fm_paths::_mkdirs(QFileInfo(path).absolutePath());
        const file_lock::Exclusive guard((path + QStringLiteral(".lock")).toStdString());
        bool damaged = false;
        Manifest m = _read_manifest(&damaged);
        if (damaged) {
            return;  // a damaged manifest is kept as it is for the user to look at
        }
        bool changed = false;
        for (const QString& t : new_tokens) {
            QStringList& packs = m.entries[t].packs;
            if (!packs.contains(key)) {
                packs << key;
                changed = true;
            }
        }
        if (!changed) {
            return;
        }
        sweep_once(path);
        _atomic_replace(path, _manifest_bytes(m));
    } catch (const std::exception&) {
        // The install itself succeeded; a manifest that cannot be written
        // only means the face counts as somebody else's later.
    }
}

// --- ownership and counting ---

QSet<QString> _own_record_lines(const QByteArray& bytes) {
    static const QByteArray open = QByteArrayLiteral("<record from=\"");
    QSet<QString> tokens;
    for (qsizetype at = bytes.indexOf(open); at >= 0; at = bytes.indexOf(open, at + 1)) {
        qsizetype b = at;
        while (b > 0 && (bytes[b - 1] == ' ' || bytes[b - 1] == '\t')) {
            --b;
        }
        if (b > 0 && bytes[b - 1] != '\n') {
            continue;
        }
        const qsizetype start = at + open.size();
        const qsizetype close = bytes.indexOf('"', start);
        if (close < 0) {
            break;
        }
        const QString token = decode(bytes.mid(start, close - start));
        const QByteArray line = _record_line(token);
        if (bytes.mid(at, line.size()) == line) {
            tokens.insert(token);
        }
    }
    return tokens;
}

QSet<QString> _owned_in(const QString& config, const QByteArray& config_bytes, const Manifest& manifest) {
    QSet<QString> owned;
    const QString key = _pack_key(config);
    bool legacy_read = false;
    std::optional<QSet<QString>> legacy_own;  // nothing: the pack has no first backup
    for (const auto& [token, entry] : manifest.entries) {
        if (entry.packs.contains(key)) {
            owned.insert(token);
            continue;
        }
        if (!entry.legacy) {
            continue;
        }
        if (!legacy_read) {
            legacy_read = true;
            // Without the first backup nothing shows what the pack held before
            // this installation changed it, so no old token is claimed there.
            if (const auto bak = json_file::read_bytes(config + QStringLiteral(".bak"))) {
                legacy_own = _own_record_lines(config_bytes) - _mapped_tokens(*bak);
            }
        }
        if (legacy_own && legacy_own->contains(token)) {
            owned.insert(token);
        }
    }
    return owned;
}

namespace {

// The token of the tag around `at` (its from= value) and the person folder of
// its to="graphics/pictures/person/<person>/..." path, either possibly empty.
std::pair<QString, QString> tag_refs(const QByteArray& bytes, qsizetype at) {
    static const QByteArray person = QByteArrayLiteral("graphics/pictures/person/");
    const qsizetype open = bytes.lastIndexOf('<', at);
    const qsizetype start = open < 0 ? 0 : open;
    const qsizetype close = bytes.indexOf('>', at);
    const QByteArray tag = bytes.mid(start, (close < 0 ? bytes.size() : close) - start);
    const auto attribute = [&](const QByteArray& name) -> std::optional<QByteArray> {
        const QByteArray key = name + "=\"";
        for (qsizetype k = tag.indexOf(key); k >= 0; k = tag.indexOf(key, k + 1)) {
            const char before = k > 0 ? tag[k - 1] : ' ';
            if (before != ' ' && before != '\t' && before != '\r' && before != '\n') {
                continue;  // the end of another attribute's name
            }
            const qsizetype v = k + key.size();
            const qsizetype end = tag.indexOf('"', v);
            return end < 0 ? std::nullopt : std::optional(tag.mid(v, end - v));
        }
        return std::nullopt;
    };
    std::pair<QString, QString> refs;
    if (const auto from = attribute("from")) {
        refs.first = decode(*from);
    }
    if (auto to = attribute("to")) {
        QByteArray path = to->replace('\\', '/').toLower();
        while (path.startsWith('/')) {
            path.remove(0, 1);
        }
        if (path.startsWith(person)) {
            const QByteArray rest = path.mid(person.size());
            const qsizetype slash = rest.indexOf('/');
            refs.second = decode(slash < 0 ? rest : rest.left(slash));
        }
    }
    return refs;
}

}  // namespace

PersonRecords _person_records(const QByteArray& bytes, qint64 uid, const QSet<QString>& own) {
    PersonRecords out;
    // Every record of the person holds its bare id: one skipping search for
    // it, then a look at what stands around each hit. A configuration is
    // megabytes, and this runs on every install.
    const QByteArray digits = QByteArray::number(uid);
    const QString bare = QString::fromLatin1(digits);
    const QString regen = QStringLiteral("r-") + bare;
    const QStringList tokens = tokens_for(uid);
    const auto before = [&](qsizetype at, const char* what) {
        const qsizetype n = static_cast<qsizetype>(std::strlen(what));
        return at >= n && std::memcmp(bytes.constData() + at - n, what, static_cast<size_t>(n)) == 0;
    };
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    const std::boyer_moore_horspool_searcher search(digits.cbegin(), digits.cend());
    for (auto it = std::search(bytes.cbegin(), bytes.cend(), search); it != bytes.cend();
         it = std::search(it + 1, bytes.cend(), search)) {
        const qsizetype at = it - bytes.cbegin();
        const qsizetype end = at + digits.size();
        const char after = end < bytes.size() ? bytes[end] : '\0';
        const bool r_form = before(at, "r-");
        const QString token = r_form ? regen : bare;
        if (!tokens.contains(token)) {
            continue;
        }
        const qsizetype start = r_form ? at - 2 : at;
        if (after == '"' && before(start, "from=\"")) {
            out.mapped.insert(token);
            if (!own.contains(token)) {
                out.held_by_others.insert(token);
            }
        } else if (separator(after) && start > 0 && separator(bytes[start - 1])) {
            const auto [from, person] = tag_refs(bytes, at);
            if (person == token && !own.contains(from)) {
                out.held_by_others.insert(token);
            }
        }
    }
    return out;
}

QSet<QString> owned_tokens(const std::optional<QString>& config) {
    try {
        const QString cfg = resolved_config(config);
        const auto bytes = json_file::read_bytes(cfg);
        return bytes ? _owned_in(cfg, *bytes, _read_manifest()) : QSet<QString>();
    } catch (const std::exception&) {
        return {};
    }
}

QSet<QString> existing_face_tokens(const std::optional<QString>& config) {
    try {
        const auto bytes = json_file::read_bytes(resolved_config(config));
        return bytes ? _mapped_tokens(*bytes) : QSet<QString>();
    } catch (const std::exception&) {
        return {};
    }
}

bool has_face(qint64 uid, const QSet<QString>& tokens) {
    const QStringList mine = tokens_for(uid);
    return std::any_of(mine.begin(), mine.end(), [&](const QString& t) { return tokens.contains(t); });
}

int count_generated(const std::optional<QString>& config, const std::optional<QSet<QString>>& owned) {
    try {
        const QString cfg = resolved_config(config);
        const auto bytes = json_file::read_bytes(cfg);
        if (!bytes) {
            return 0;
        }
        const QSet<QString> mine = owned ? *owned : _owned_in(cfg, *bytes, _read_manifest());
        QSet<QString> uids;
        for (const QString& t : _mapped_tokens(*bytes)) {
            if (mine.contains(t)) {
                uids.insert(t.startsWith(QLatin1String("r-")) ? t.mid(2) : t);
            }
        }
        return static_cast<int>(uids.size());
    } catch (const std::exception&) {
        return 0;
    }
}

// --- purge ---

QByteArray _cut_spans(const QByteArray& bytes, const std::vector<std::pair<qsizetype, qsizetype>>& spans) {
    QByteArray out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    std::size_t k = 0;  // the first span that may still reach the current line
    for (qsizetype pos = 0; pos < n;) {
        qsizetype end = pos;
        while (end < n && bytes[end] != '\r' && bytes[end] != '\n') {
            ++end;
        }
        qsizetype next = end;
        if (next < n) {
            next += bytes[next] == '\r' && next + 1 < n && bytes[next + 1] == '\n' ? 2 : 1;
        }
        QByteArray rest;
        bool touched = false;
        qsizetype at = pos;
        while (k < spans.size() && spans[k].first < next) {
            touched = true;
            if (spans[k].first > at) {
                rest.append(bytes.constData() + at, std::min(spans[k].first, end) - at);
            }
            at = std::max(at, spans[k].second);
            if (spans[k].second > next) {
                break;  // the span goes on into the next line
            }
            ++k;
        }
        if (at < end) {
            rest.append(bytes.constData() + at, end - at);
        }
        const bool blank = std::all_of(rest.cbegin(), rest.cend(), [](char c) { return c == ' ' || c == '\t'; });
        if (!touched || !blank) {
            out.append(rest).append(bytes.constData() + end, next - end);
        }
        pos = next;
    }
    return out;
}

PurgeResult purge_generated(const std::optional<QString>& config, bool delete_images,
                            const std::optional<QSet<QString>>& owned) {
    PurgeResult r;
    r.config = resolved_config(config);
    QSet<QString> mine;
    {
        const PackLock guard(config_lock_file(r.config));
        const QByteArray bytes = read_config(r.config);
        mine = owned ? *owned : _owned_in(r.config, bytes, _read_manifest());
        // Latin-1 maps each byte to one character, so the match positions are
        // byte positions and bytes that are not UTF-8 pass through untouched.
        // A record never reaches into the next tag, so a torn record of ours
        // cannot swallow the record after it.
        static const QRegularExpression record(QStringLiteral("<record\\s+from=\"([^\"]+)\"[^<>]*/>"));
        const QString text = QString::fromLatin1(bytes);
        std::vector<std::pair<qsizetype, qsizetype>> cut;
        for (auto it = record.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            const QString token = decode(bytes.mid(m.capturedStart(1), m.capturedLength(1)));
            if (!mine.contains(token)) {
                ++r.skipped_foreign;
                continue;
            }
            cut.emplace_back(m.capturedStart(0), m.capturedEnd(0));
            ++r.removed_config;
        }
        if (r.removed_config > 0) {
            _check_writable(r.config);
        }
        sweep_once(r.config);
        sweep_once(_write_target(r.config));
        const QString base = r.config + QStringLiteral(".bak-purge-") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // Two purges within one second keep both backups.
        r.backup = base;
        for (int n = 2; QFileInfo::exists(r.backup); ++n) {
            r.backup = base + QStringLiteral("-%1").arg(n);
        }
        if (!_copy_with_times(r.config, r.backup)) {
            throw OperationError(QStringLiteral("cannot back up %1 to %2").arg(r.config, r.backup));
        }
        if (r.removed_config > 0) {
            _atomic_replace(r.config, _crlf(_cut_spans(bytes, cut)));
        }
        if (delete_images) {
            const QDir pack(pack_folder(r.config));
            for (const QString& file : pack.entryList(QDir::Files | QDir::Hidden)) {
                if (file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) && mine.contains(file.chopped(4)) &&
                    QFile::remove(pack.filePath(file))) {
                    ++r.deleted_files;
                }
            }
        }
    }
    return r;
}

// --- formatting and installing ---

QImage format_portrait(const QByteArray& bytes, QSize size) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        throw OperationError(QStringLiteral("cannot decode the image: %1").arg(reader.errorString()));
    }
    const QImage rgb = drop_alpha(decoded);
    const int w = rgb.width();
    const int h = rgb.height();
    const double r = static_cast<double>(size.width()) / size.height();
    QRect cut;
    if (static_cast<double>(w) / h > r) {
        const int nw = std::max(1, static_cast<int>(h * r));
        cut = QRect((w - nw) / 2, 0, nw, h);
    } else {
        const int nh = std::clamp(static_cast<int>(w / r), 1, h);
        cut = QRect(0, static_cast<int>((h - nh) * 0.3), w, nh);
    }
    const QImage cropped = cut == rgb.rect() ? rgb : rgb.copy(cut);
    return lanczos::resize(cropped, size.width(), size.height()).convertToFormat(QImage::Format_RGBA8888);
}

namespace {

qsizetype closing_tag(const QByteArray& text) {
    const qsizetype at = text.lastIndexOf("</list>");
    return at >= 0 ? at : text.lastIndexOf("</record>");
}

// The append itself, with the lock held and the configuration's bytes as
// they were read under it.
bool append_locked(const QString& config, const QByteArray& old, const QStringList& tokens) {
    QByteArray lines;
    for (const QString& token : tokens) {
        if (!maps(old, token) && !maps(lines, token)) {
            lines += _record_line(token);
        }
    }
    if (lines.isEmpty()) {
        return false;
    }
    const qsizetype at = closing_tag(old);
    if (at < 0) {
        throw OperationError(QStringLiteral("no </list> or </record> in %1").arg(config));
    }
    _check_writable(config);
    sweep_once(config);
    sweep_once(_write_target(config));
    const QString backup = config + QStringLiteral(".bak");
    if (!QFileInfo::exists(backup)) {
        _copy_with_times(config, backup);  // the append goes on without it
    }
    QByteArray text;
    text.reserve(old.size() + lines.size());
    text.append(old.constData(), at).append(lines).append(old.constData() + at, old.size() - at);
    _atomic_replace(config, _crlf(text));
    return true;
}

}  // namespace

bool append_mapping(const QString& config, const QString& token) {
    return _append_mappings(config, {token});
}

bool _append_mappings(const QString& config, const QStringList& tokens) {
    const PackLock guard(config_lock_file(config));
    return append_locked(config, read_config(config), tokens);
}

InstallResult install_face(qint64 uid, const QByteArray& image, const std::optional<QString>& config) {
    if (uid < 0) {
        throw OperationError(QStringLiteral("invalid uid %1").arg(uid));
    }
    InstallResult r;
    r.uid = uid;
    r.token = token_for(uid);
    r.regen = is_regen(uid);
    if (config) {
        r.config = *config;
        r.pack_name = QFileInfo(*config).dir().dirName();
    } else {
        const fm_paths::Resolution res = fm_paths::resolve();
        r.config = res.target_config;
        r.pack_name = res.pack_name;
        r.created_own_pack = res.created_own_pack;
    }
    const QByteArray png = encode_png(format_portrait(image));
    // The whole install under the lock: what is somebody else's is decided
    // on the configuration as it is while this install writes.
    const PackLock guard(config_lock_file(r.config));
    const QByteArray config_bytes = read_config(r.config);
    const QSet<QString> own = _owned_in(r.config, config_bytes, _read_manifest());
    const PersonRecords records = _person_records(config_bytes, uid, own);
    const QDir pack(pack_folder(r.config));
    QStringList mine;
    QStringList fresh;  // images of tokens the configuration does not map yet
    for (const QString& token : tokens_for(uid)) {
        const QString file = pack.filePath(token + QStringLiteral(".png"));
        // Mapped by a record that is not ours, or a picture that is not ours
        // (packs that map by file name need no record).
        if (records.held_by_others.contains(token) || (!own.contains(token) && QFileInfo::exists(file))) {
            ++r.skipped_foreign;
            continue;
        }
        mine << token;
        if (!records.mapped.contains(token)) {
            fresh << file;
        }
    }
    if (mine.isEmpty()) {
        return r;
    }
    if (!fresh.isEmpty() && closing_tag(config_bytes) < 0) {
        throw OperationError(QStringLiteral("no </list> or </record> in %1").arg(r.config));
    }
    _check_writable(r.config);
    try {
        for (const QString& token : mine) {
            const QString file = pack.filePath(token + QStringLiteral(".png"));
            write_image(file, png);
            if (!r.image) {
                r.image = file;
            }
        }
        // One rewrite of the configuration for all the tokens of the person:
        // the same lines in the same order as one append each, at half the
        // cost.
        r.mapping_added = append_locked(r.config, config_bytes, mine);
    } catch (const OperationError&) {
        // A picture that no record maps would only count as somebody else's.
        for (const QString& file : fresh) {
            QFile::remove(file);
        }
        throw;
    }
    _record_manifest_tokens(r.config, mine);
    return r;
}

bool reload_skin() {
    return false;
}

}  // namespace fm_installer
