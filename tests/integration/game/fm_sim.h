#pragma once
// fm-sim as a child of a game-link test: started with a career or options,
// its layout read from the line it prints, ended by its process id. It runs
// natively, or as the Windows program under Wine, as a Proton user runs the
// game, in a temporary prefix of the test program's own.
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <cstdint>
#include <vector>

class FmSim {
public:
    enum class Run { native, wine };

    // Starts fm.exe with `args` (plus --print-layout) and waits until it is ready.
    explicit FmSim(const QStringList& args, Run run = Run::native);
    ~FmSim();
    FmSim(const FmSim&) = delete;
    FmSim& operator=(const FmSim&) = delete;

    // The test career of tests/data/game, with more options.
    static QStringList career(const QStringList& more = {});
    // Why the Windows fm.exe cannot run under Wine here, or empty when it can.
    static QString wine_missing();
    static QString windows_exe();

    bool ready() const { return _pid > 0; }
    int pid() const { return _pid; }  // the process a reader on this system opens
    const QJsonObject& layout() const { return _layout; }
    // Every anchor of a uid's records, decoys included, in layout order.
    std::vector<std::uint64_t> anchors(std::uint32_t uid) const;
    std::uint64_t anchor(std::uint32_t uid) const;  // the real record's
    // The address of the first slot of the squad of `club`.
    std::uint64_t squad_begin(const QString& club) const;
    // Ends the process now (SIGTERM) and waits for it; under Wine the
    // prefix's server too.
    void stop();

private:
    QProcess _proc;
    bool _wine = false;
    int _pid = 0;
    QJsonObject _layout;
};
