#include "common/json_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "common/errors.h"
#include "platform/file_sync.h"

namespace json_file {

std::string decode_utf8_lossy(const QByteArray& bytes) {
    std::string out;
    out.reserve(static_cast<size_t>(bytes.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    auto cont = [&](qsizetype i) { return i < n && (p[i] & 0xC0) == 0x80; };
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int len = 0;
        if (c < 0x80) {
            len = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = cont(i + 1) ? 2 : 0;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // No overlong forms (E0 below A0) and no surrogates (ED above 9F).
            const bool second_ok = cont(i + 1) && !(c == 0xE0 && p[i + 1] < 0xA0) && !(c == 0xED && p[i + 1] > 0x9F);
            len = second_ok && cont(i + 2) ? 3 : 0;
        } else if (c >= 0xF0 && c <= 0xF4) {
            const bool second_ok = cont(i + 1) && !(c == 0xF0 && p[i + 1] < 0x90) && !(c == 0xF4 && p[i + 1] > 0x8F);
            len = second_ok && cont(i + 2) && cont(i + 3) ? 4 : 0;
        }
        if (len == 0) {
            ++i;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p + i), static_cast<size_t>(len));
        i += len;
    }
    return out;
}

ojson strings(const QStringList& texts) {
    ojson out = ojson::array();
    for (const QString& t : texts) {
        out.push_back(t.toStdString());
    }
    return out;
}

std::optional<QByteArray> read_bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<ojson> parse_object(const QByteArray& bytes) {
    ojson value = ojson::parse(decode_utf8_lossy(bytes), nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

ojson load_object(const QString& path) {
    auto bytes = read_bytes(path);
    if (!bytes) {
        return ojson::object();
    }
    return parse_object(*bytes).value_or(ojson::object());
}

namespace {

void python_text_into(const ojson& value, bool ascii, std::string& out, size_t limit) {
    if (out.size() >= limit) {
        return;
    }
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (out.size() >= limit) {
                return;
            }
            out += first ? "" : ", ";
            first = false;
            out += ojson(key).dump(-1, ' ', ascii, ojson::error_handler_t::replace);
            out += ": ";
            python_text_into(member, ascii, out, limit);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (size_t i = 0; i < value.size() && out.size() < limit; ++i) {
            out += i ? ", " : "";
            python_text_into(value[i], ascii, out, limit);
        }
        out += ']';
    } else {
        out += value.dump(-1, ' ', ascii, ojson::error_handler_t::replace);
    }
}

}  // namespace

std::string python_text(const ojson& value, bool ascii, size_t limit) {
    std::string out;
    python_text_into(value, ascii, out, limit);
    return out;
}

std::string to_text(const ojson& value) {
    return value.dump(2, ' ', true, ojson::error_handler_t::replace);
}

void atomic_write_json(const QString& path, const ojson& value) {
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        throw OperationError(QStringLiteral("cannot create folder %1").arg(target.absolutePath()));
    }
    QString tmp_name;
    {
        QTemporaryFile tmp(QDir(target.absolutePath()).filePath(QStringLiteral(".cfg-XXXXXX.tmp")));
        tmp.setAutoRemove(true);  // removes the temporary whenever it is still there
        if (!tmp.open()) {
            throw OperationError(
                QStringLiteral("cannot create a temporary file beside %1: %2").arg(path, tmp.errorString()));
        }
        const std::string text = to_text(value);
        const auto size = static_cast<qint64>(text.size());
        if (tmp.write(text.data(), size) != size || !tmp.flush() || !file_sync::flush_to_disk(tmp.handle())) {
            throw OperationError(QStringLiteral("cannot write %1: %2").arg(path, tmp.errorString()));
        }
        tmp_name = tmp.fileName();
        tmp.setAutoRemove(false);
    }
    // Only the end of a QTemporaryFile closes its file (its close() keeps it
    // open), and Windows renames no open file: the replace comes after it.
    std::string error;
    if (!file_sync::replace_file(tmp_name.toStdString(), target.absoluteFilePath().toStdString(), error)) {
        QFile::remove(tmp_name);
        throw OperationError(QStringLiteral("cannot replace %1: %2").arg(path, QString::fromStdString(error)));
    }
}

}  // namespace json_file
