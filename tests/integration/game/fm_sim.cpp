#include "fm_sim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include "child_process.h"

FmSim::FmSim(const QStringList& args) {
    _proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _proc.start(child_process::bin("fm.exe"), args + QStringList{"--print-layout", "--exit-with-parent"});
    if (!_proc.waitForStarted(10000)) {
        return;
    }
    QByteArray line;
    while (!line.endsWith('\n') && _proc.waitForReadyRead(60000)) {
        line += _proc.readLine();
        while (_proc.canReadLine() || (_proc.bytesAvailable() > 0 && !line.endsWith('\n'))) {
            line += _proc.readLine();
        }
    }
    _layout = QJsonDocument::fromJson(line).object();
    if (_layout.value("ready").toBool()) {
        _pid = _layout.value("pid").toInt();
    }
}

FmSim::~FmSim() {
    stop();
}

void FmSim::stop() {
    if (_proc.state() != QProcess::NotRunning) {
        _proc.terminate();  // SIGTERM to its pid
        if (!_proc.waitForFinished(5000)) {
            _proc.kill();
            _proc.waitForFinished(5000);
        }
    }
}

QStringList FmSim::career(const QStringList& more) {
    return QStringList{"--career", QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/game/career.json")} + more;
}

std::vector<std::uint64_t> FmSim::anchors(std::uint32_t uid) const {
    std::vector<std::uint64_t> out;
    for (const QJsonValue& v : _layout.value("anchors").toObject().value(QString::number(uid)).toArray()) {
        out.push_back(static_cast<std::uint64_t>(v.toDouble()));
    }
    return out;
}

std::uint64_t FmSim::anchor(std::uint32_t uid) const {
    // Decoys are listed in the layout; the real record is the anchor that is not one.
    std::vector<std::uint64_t> decoys;
    for (const QJsonValue& d : _layout.value("decoys").toArray()) {
        decoys.push_back(static_cast<std::uint64_t>(d.toObject().value("anchor").toDouble()));
    }
    for (const std::uint64_t a : anchors(uid)) {
        if (std::find(decoys.begin(), decoys.end(), a) == decoys.end()) {
            return a;
        }
    }
    return 0;
}

std::uint64_t FmSim::squad_begin(const QString& club) const {
    for (const QJsonValue& s : _layout.value("squads").toArray()) {
        if (s.toObject().value("club").toString() == club) {
            return static_cast<std::uint64_t>(s.toObject().value("begin").toDouble());
        }
    }
    return 0;
}
