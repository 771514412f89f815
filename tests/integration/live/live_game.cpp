#include "live_game.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include "child_process.h"

LiveGame::LiveGame(const QStringList& args) {
    _proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _proc.start(child_process::bin("fm.exe"), args + QStringList{"--exit-with-parent"});
    if (!_proc.waitForStarted(10000)) {
        return;
    }
    _first = read_line(60000);
    if (_first.value("ready").toBool()) {
        _pid = _first.value("pid").toInt();
    }
}

LiveGame::~LiveGame() {
    stop();
}

QStringList LiveGame::career(const QStringList& more) {
    return QStringList{"--career", QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/live/career.json")} + more;
}

QJsonObject LiveGame::read_line(int timeout_ms) {
    QElapsedTimer t;
    t.start();
    while (!_proc.canReadLine() && t.elapsed() < timeout_ms && _proc.state() != QProcess::NotRunning) {
        _proc.waitForReadyRead(200);
    }
    return QJsonDocument::fromJson(_proc.readLine()).object();
}

QJsonObject LiveGame::send(const QByteArray& command) {
    _proc.write(command + "\n");
    _proc.waitForBytesWritten(5000);
    return read_line(10000);
}

void LiveGame::stop() {
    if (_proc.state() != QProcess::NotRunning) {
        _proc.terminate();  // SIGTERM to its pid
        if (!_proc.waitForFinished(5000)) {
            _proc.kill();
            _proc.waitForFinished(5000);
        }
    }
}
