#pragma once
// Fresh per-user folders for one test: APPDATA, LOCALAPPDATA, USERPROFILE,
// HOME, XDG_CONFIG_HOME and TMPDIR point into a new temporary folder while
// the object lives, so no test ever touches the real home folder.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <optional>

class TempUserDirs {
public:
    TempUserDirs();
    ~TempUserDirs();
    TempUserDirs(const TempUserDirs&) = delete;
    TempUserDirs& operator=(const TempUserDirs&) = delete;

    QString root() const { return _dir.path(); }
    QString appdata() const;  // APPDATA
    QString app_dir() const;  // APPDATA/FM26Visarro
    QString config() const;   // APPDATA/FM26Visarro/config.json

    // Writes `bytes` to `path`, creating its folder.
    static void write(const QString& path, const QByteArray& bytes);
    static QByteArray read(const QString& path);

    // The environment a child process of this test should get.
    QProcessEnvironment env() const;

private:
    QTemporaryDir _dir;
    std::map<QByteArray, std::optional<QByteArray>> _saved;
};
