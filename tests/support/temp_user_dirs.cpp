#include "temp_user_dirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

namespace {
const char* const kVars[][2] = {
    {"APPDATA", "AppData/Roaming"},      {"LOCALAPPDATA", "AppData/Local"},
    {"USERPROFILE", "profile"},          {"HOME", "home"},
    {"XDG_CONFIG_HOME", "home/.config"}, {"TMPDIR", "tmp"},
};
}  // namespace

TempUserDirs::TempUserDirs() {
    for (const auto& [name, sub] : kVars) {
        const QString path = _dir.filePath(QString::fromLatin1(sub));
        QDir().mkpath(path);
        _saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        qputenv(name, QFile::encodeName(path));
    }
}

TempUserDirs::~TempUserDirs() {
    for (const auto& [name, value] : _saved) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}

QString TempUserDirs::appdata() const {
    return _dir.filePath(QStringLiteral("AppData/Roaming"));
}
QString TempUserDirs::app_dir() const {
    return appdata() + QStringLiteral("/FM26Visarro");
}
QString TempUserDirs::config() const {
    return app_dir() + QStringLiteral("/config.json");
}

void TempUserDirs::write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(bytes);
    }
}

QByteArray TempUserDirs::read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QProcessEnvironment TempUserDirs::env() const {
    return QProcessEnvironment::systemEnvironment();
}
