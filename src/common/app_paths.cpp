#include "common/app_paths.h"

#include <QDir>
#include <QFileInfo>

#include "platform/known_folders.h"

namespace app_paths {

QString program_dir() {
    return QDir::cleanPath(QString::fromStdString(known_folders::program_dir()));
}

QString app_root() {
    return QDir::cleanPath(program_dir() + QStringLiteral("/.."));
}

QString dev_settings_file() {
    return QDir(app_root()).filePath(QStringLiteral("proxy/secrets.local.json"));
}

QStringList data_file_candidates(const QString& name) {
    return {QDir(program_dir()).filePath(name), QDir(app_root()).filePath(QStringLiteral("share/kovral/") + name)};
}

std::optional<QString> find_data_file(const QString& name) {
    for (const QString& path : data_file_candidates(name)) {
        if (QFileInfo(path).isFile()) {
            return QFileInfo(path).absoluteFilePath();
        }
    }
    return std::nullopt;
}

}  // namespace app_paths
