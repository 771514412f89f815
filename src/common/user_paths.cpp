#include "common/user_paths.h"

#include <QDir>

#include "platform/known_folders.h"

namespace user_paths {
namespace {

QString roaming_base() {
    if (auto appdata = known_folders::env("APPDATA")) {
        return QDir::cleanPath(QString::fromStdString(*appdata));
    }
    return QDir::cleanPath(QString::fromStdString(known_folders::config_home()));
}

QString in_app_dir(const char* name) {
    return QDir(app_data_dir()).filePath(QString::fromLatin1(name));
}

}  // namespace

QString app_data_dir() {
    return QDir(roaming_base()).filePath(QStringLiteral("FM26Visarro"));
}
QString config_file() {
    return in_app_dir("config.json");
}
QString corrupt_copy_file() {
    return in_app_dir("config.json.corrupt");
}
QString previous_edition_config() {
    return QDir(roaming_base()).filePath(QStringLiteral("FM24Visarro/config.json"));
}
QString log_dir() {
    return in_app_dir("logs");
}
QString bridge_file() {
    return in_app_dir("current_player.txt");
}
QString manifest_file() {
    return in_app_dir("installed.json");
}
QString override_file() {
    return in_app_dir("fm_target.json");
}

QString face_library_dir() {
    auto profile = known_folders::env("USERPROFILE");
    const QString base = profile ? QString::fromStdString(*profile) : QString::fromStdString(known_folders::home_dir());
    return QDir(QDir::cleanPath(base)).filePath(QStringLiteral("Documents/VO26 DA Direv"));
}

}  // namespace user_paths
