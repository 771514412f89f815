#include "fm_sim.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTemporaryDir>

#include "child_process.h"

namespace {

QProcessEnvironment wine_env(const QString& prefix) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WINEPREFIX", prefix);
    env.insert("WINEDLLOVERRIDES", "mscoree,mshtml=");  // no installer dialogs in a new prefix
    env.insert("WINEDEBUG", "-all");
    return env;
}

QString wineserver() {
    return QFileInfo(QStringLiteral(KOVRAL_WINE64)).dir().filePath("wineserver");
}

// One prefix for the test program's runs under Wine, one after another: a
// new prefix costs seconds and some 700 MB of copied system files.
QString wine_prefix() {
    static QTemporaryDir dir;
    return dir.path() + "/pfx";
}

}  // namespace

QString FmSim::wine_missing() {
    if (QStringLiteral(KOVRAL_WINDOWS_FM_SIM).isEmpty() || QStringLiteral(KOVRAL_WINE64).isEmpty()) {
        return "built without a mingw-w64 compiler or without wine64";
    }
    if (!QFileInfo::exists(QStringLiteral(KOVRAL_WINDOWS_FM_SIM))) {
        return "the Windows fm.exe is not built";
    }
    return {};
}

QString FmSim::windows_exe() {
    return QStringLiteral(KOVRAL_WINDOWS_FM_SIM);
}

FmSim::FmSim(const QStringList& args, Run run) {
    _proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList all = args + QStringList{"--print-layout", "--exit-with-parent"};
    if (run == Run::wine) {
        _wine = true;
        _proc.setProcessEnvironment(wine_env(wine_prefix()));
        _proc.start(QStringLiteral(KOVRAL_WINE64), QStringList{QStringLiteral(KOVRAL_WINDOWS_FM_SIM)} + all);
    } else {
        _proc.start(child_process::bin("fm.exe"), all);
    }
    if (!_proc.waitForStarted(10000)) {
        return;
    }
    QByteArray line;
    // A new Wine prefix is made on the first start: that takes a while.
    while (!line.endsWith('\n') && _proc.waitForReadyRead(run == Run::wine ? 120000 : 60000)) {
        line += _proc.readLine();
        while (_proc.canReadLine() || (_proc.bytesAvailable() > 0 && !line.endsWith('\n'))) {
            line += _proc.readLine();
        }
    }
    _layout = QJsonDocument::fromJson(line).object();
    if (_layout.value("ready").toBool()) {
        // Under Wine the printed id is the Windows one; the loader started
        // here became the program, so its id is the Unix process to read.
        _pid = run == Run::wine ? static_cast<int>(_proc.processId()) : _layout.value("pid").toInt();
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
    if (_wine) {
        // The prefix's server (and every program it still serves) ends with it.
        QProcess k;
        k.setProcessEnvironment(wine_env(wine_prefix()));
        k.start(wineserver(), {"-k"});
        k.waitForFinished(20000);
        _wine = false;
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
