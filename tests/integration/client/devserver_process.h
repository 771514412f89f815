#pragma once
// A kovral-devserver started by a test on a free loopback port and ended by
// its pid when the object goes, plus its control endpoint.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "common/json_file.h"

class DevServerProcess {
public:
    // Starts the server with `args` (besides port and state folder, a fresh
    // one unless `state_dir` is given); check ok().
    explicit DevServerProcess(const QStringList& args = {}, const QString& state_dir = {});
    ~DevServerProcess();
    DevServerProcess(const DevServerProcess&) = delete;
    DevServerProcess& operator=(const DevServerProcess&) = delete;

    bool ok() const { return _port != 0; }
    QString error() const { return _error; }
    QString url(const QString& path) const;  // http(s)://127.0.0.1:PORT + path

    // POST /control with `changes`; the control state afterwards.
    ojson control(const ojson& changes = ojson::object()) const;
    // The recorded service requests whose path is `path` (all when empty).
    ojson requests(const QString& path = {}) const;

private:
    QTemporaryDir _state;
    QProcess _process;
    int _port = 0;
    QString _scheme = QStringLiteral("http");
    QString _error;
};
