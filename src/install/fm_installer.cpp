#include "install/fm_installer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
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
#include "platform/file_sync.h"

namespace fs = std::filesystem;

namespace fm_installer {
namespace {

fs::path to_fs(const QString& path) {
    return std_path::of(path);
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

std::optional<qint64> parse_uid(const QString& digits) {
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok);
    if (!ok || v > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
        return std::nullopt;
    }
    return static_cast<qint64>(v);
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

void _atomic_replace(const QString& path, const QByteArray& bytes) {
    // A name of its own for each writer: Windows renames no file another
    // writer still holds open.
    static std::atomic<unsigned> serial{0};
    const QString tmp = path + QStringLiteral(".%1-%2.tmp").arg(QCoreApplication::applicationPid()).arg(serial++);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw OperationError(QStringLiteral("cannot write %1: %2").arg(tmp, f.errorString()));
    }
    if (f.write(bytes) != bytes.size() || !f.flush() || !file_sync::flush_to_disk(f.handle())) {
        const QString why = f.errorString();
        f.close();
        QFile::remove(tmp);
        throw OperationError(QStringLiteral("cannot write %1: %2").arg(tmp, why));
    }
    f.close();
    std::string error;
    if (!file_sync::replace_file(tmp.toStdString(), path.toStdString(), error)) {
        QFile::remove(tmp);
        throw OperationError(QStringLiteral("cannot replace %1: %2").arg(path, QString::fromStdString(error)));
    }
}

bool _copy_with_times(const QString& from, const QString& to) {
    std::error_code ec;
    if (!fs::copy_file(to_fs(from), to_fs(to), fs::copy_options::none, ec) || ec) {
        return false;
    }
    const auto stamp = fs::last_write_time(to_fs(from), ec);
    if (!ec) {
        fs::last_write_time(to_fs(to), stamp, ec);
    }
    return true;
}

// --- manifest ---

QByteArray _manifest_bytes(const QSet<QString>& tokens) {
    QStringList sorted(tokens.begin(), tokens.end());
    std::sort(sorted.begin(), sorted.end());
    if (sorted.isEmpty()) {
        return QByteArrayLiteral("[]");
    }
    QByteArray out = "[\r\n";
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        out += QByteArray::fromStdString(ojson(sorted[i].toStdString()).dump(-1, ' ', true));
        out += i + 1 < sorted.size() ? ",\r\n" : "\r\n";
    }
    return out + "]";
}

QSet<QString> _manifest_tokens() {
    QSet<QString> tokens;
    const auto bytes = json_file::read_bytes(user_paths::manifest_file());
    if (!bytes) {
        return tokens;
    }
    const ojson value = ojson::parse(json_file::decode_utf8_lossy(*bytes), nullptr, false);
    if (value.is_discarded() || !value.is_array()) {
        return tokens;
    }
    for (const auto& item : value) {
        if (item.is_string()) {
            tokens.insert(QString::fromStdString(item.get<std::string>()));
        }
    }
    return tokens;
}

void _record_manifest_tokens(const QStringList& new_tokens) {
    const std::lock_guard guard(_pack_config_lock());
    const QString path = user_paths::manifest_file();
    QSet<QString> tokens;
    if (QFileInfo::exists(path)) {
        const auto bytes = json_file::read_bytes(path);
        if (!bytes) {
            return;
        }
        const ojson value = ojson::parse(json_file::decode_utf8_lossy(*bytes), nullptr, false);
        if (value.is_discarded()) {
            return;  // a damaged manifest is kept as it is for the user to look at
        }
        if (value.is_array()) {
            for (const auto& item : value) {
                if (item.is_string()) {
                    tokens.insert(QString::fromStdString(item.get<std::string>()));
                }
            }
        }
    }
    const qsizetype before = tokens.size();
    for (const QString& t : new_tokens) {
        tokens.insert(t);
    }
    if (tokens.size() == before) {
        return;
    }
    try {
        fm_paths::_mkdirs(QFileInfo(path).absolutePath());
        _atomic_replace(path, _manifest_bytes(tokens));
    } catch (const std::exception&) {
        // The install itself succeeded; a manifest that cannot be written
        // only means the face counts as foreign later.
    }
}

// --- ownership and counting ---

QSet<QString> owned_tokens(const std::optional<QString>& library_dir) {
    QSet<QString> owned = _manifest_tokens();
    static const QRegularExpression name(QStringLiteral("^([0-9]+)_.*_([0-9]{8}-[0-9]{6})\\.(png|jpg)$"));
    const QDir lib(library_dir.value_or(user_paths::face_library_dir()));
    for (const QString& file : lib.entryList(QDir::Files | QDir::Hidden)) {
        const auto m = name.match(file);
        if (!m.hasMatch()) {
            continue;
        }
        if (auto uid = parse_uid(m.captured(1))) {
            for (const QString& t : tokens_for(*uid)) {
                owned.insert(t);
            }
        }
    }
    return owned;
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
        const auto bytes = json_file::read_bytes(resolved_config(config));
        if (!bytes) {
            return 0;
        }
        const QSet<QString> mine = owned ? *owned : owned_tokens();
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
    const QSet<QString> mine = owned ? *owned : owned_tokens();
    {
        const std::lock_guard guard(_pack_config_lock());
        const QByteArray bytes = read_config(r.config);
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
            _atomic_replace(r.config, _crlf(_cut_spans(bytes, cut)));
        }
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

bool append_mapping(const QString& config, const QString& token) {
    return _append_mappings(config, {token});
}

bool _append_mappings(const QString& config, const QStringList& tokens) {
    const std::lock_guard guard(_pack_config_lock());
    const QByteArray old = read_config(config);
    QByteArray lines;
    for (const QString& token : tokens) {
        if (!maps(old, token) && !maps(lines, token)) {
            lines += _record_line(token);
        }
    }
    if (lines.isEmpty()) {
        return false;
    }
    const QString backup = config + QStringLiteral(".bak");
    if (!QFileInfo::exists(backup)) {
        _copy_with_times(config, backup);  // the append goes on without it
    }
    qsizetype at = old.lastIndexOf("</list>");
    if (at < 0) {
        at = old.lastIndexOf("</record>");
    }
    if (at < 0) {
        throw OperationError(QStringLiteral("no </list> or </record> in %1").arg(config));
    }
    QByteArray text;
    text.reserve(old.size() + lines.size());
    text.append(old.constData(), at).append(lines).append(old.constData() + at, old.size() - at);
    _atomic_replace(config, _crlf(text));
    return true;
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
    const QByteArray config_bytes = json_file::read_bytes(r.config).value_or(QByteArray());
    const QSet<QString> manifest = _manifest_tokens();
    const QDir pack(pack_folder(r.config));
    QStringList mine;
    for (const QString& token : tokens_for(uid)) {
        // Mapped but not ours: the face of a downloaded pack.
        if (maps(config_bytes, token) && !manifest.contains(token)) {
            ++r.skipped_foreign;
            continue;
        }
        const QString file = pack.filePath(token + QStringLiteral(".png"));
        write_image(file, png);
        if (!r.image) {
            r.image = file;
        }
        mine << token;
    }
    if (mine.isEmpty()) {
        return r;
    }
    // One rewrite of the configuration for all the tokens of the person: the
    // same lines in the same order as one append each, at half the cost.
    r.mapping_added = _append_mappings(r.config, mine);
    _record_manifest_tokens(mine);
    return r;
}

bool reload_skin() {
    return false;
}

}  // namespace fm_installer
