#include "client/bridge_file.h"

#include <QFileInfo>

#include "common/json_file.h"

namespace bridge_file {

std::optional<QString> reading(const QString& path, const QDateTime& now) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MAX_BYTES || info.lastModified().msecsTo(now) > MAX_AGE_MS) {
        return std::nullopt;
    }
    const auto bytes = json_file::read_bytes(path);
    if (!bytes || bytes->size() > MAX_BYTES) {
        return std::nullopt;  // grown between the look and the read
    }
    return QString::fromUtf8(*bytes).trimmed();
}

std::optional<qint64> row_index(const QString& reading) {
    if (!reading.startsWith(QLatin1String("idx:"))) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 index = reading.mid(4).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(index) : std::nullopt;
}

}  // namespace bridge_file
