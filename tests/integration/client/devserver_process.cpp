#include "devserver_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include "child_process.h"
#include "client/http.h"

DevServerProcess::DevServerProcess(const QStringList& args, const QString& state_dir) {
    _process.setProgram(child_process::bin(QStringLiteral("kovral-devserver")));
    _process.setArguments(QStringList{"--port", "0", "--state-dir", state_dir.isEmpty() ? _state.path() : state_dir} +
                          args);
    _process.setProcessChannelMode(QProcess::SeparateChannels);
    _process.start();
    if (!_process.waitForStarted(10000)) {
        _error = _process.errorString();
        return;
    }
    static const QRegularExpression line(QStringLiteral("listening on (https?)://127\\.0\\.0\\.1:(\\d+)"));
    QByteArray out;
    for (QDeadlineTimer deadline(20000); !deadline.hasExpired();) {
        if (!_process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
            break;
        }
        out += _process.readAllStandardOutput();
        const auto m = line.match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            _scheme = m.captured(1);
            _port = m.captured(2).toInt();
            return;
        }
    }
    _error = QStringLiteral("no listening line: %1 %2")
                 .arg(QString::fromUtf8(out), QString::fromUtf8(_process.readAllStandardError()));
}

DevServerProcess::~DevServerProcess() {
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();  // by its pid
        _process.waitForFinished(5000);
    }
}

QString DevServerProcess::url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(_scheme, QString::number(_port), path);
}

ojson DevServerProcess::control(const ojson& changes) const {
    const http::Response r = http::send({url("/control"),
                                         "POST",
                                         QByteArray::fromStdString(changes.dump()),
                                         {{"Content-Type", "application/json"}},
                                         10000});
    return ojson::parse(r.body.toStdString());
}

ojson DevServerProcess::requests(const QString& path) const {
    ojson out = ojson::array();
    const ojson state = control();
    for (const ojson& r : state["requests"]) {
        if (path.isEmpty() || r["path"] == path.toStdString()) {
            out.push_back(r);
        }
    }
    return out;
}
