#include "common/std_path.h"

#include <QDir>

namespace std_path {

std::filesystem::path of(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(std::u8string(utf8.cbegin(), utf8.cend()));
}

QString text(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return QDir::fromNativeSeparators(
        QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()), static_cast<qsizetype>(utf8.size())));
}

}  // namespace std_path
