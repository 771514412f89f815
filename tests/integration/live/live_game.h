#pragma once
// fm-sim with its game window, as a child of a screen-reading test: started
// with a career, driven through its standard input, ended by its process id.
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

class LiveGame {
public:
    // Starts fm.exe with `args` and waits until it is ready.
    explicit LiveGame(const QStringList& args);
    ~LiveGame();
    LiveGame(const LiveGame&) = delete;
    LiveGame& operator=(const LiveGame&) = delete;

    // The screen-reading test career of tests/data/live, with more options.
    static QStringList career(const QStringList& more = {});

    bool ready() const { return _pid > 0; }
    int pid() const { return _pid; }
    const QJsonObject& first_line() const { return _first; }
    // Sends one command and returns its answer.
    QJsonObject send(const QByteArray& command);
    // Ends the process now (SIGTERM) and waits for it.
    void stop();

private:
    QJsonObject read_line(int timeout_ms);
    QProcess _proc;
    int _pid = 0;
    QJsonObject _first;
};
