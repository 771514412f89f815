#pragma once
// The reliability runs of the face installer, shared by the test suite (few
// rounds) and the benchmark (many): parallel installs into one configuration
// with a reader beside them, and a child process killed while it appends.
#include <QString>
#include <QStringList>

namespace install_stress {

struct Result {
    int rounds = 0;
    int appended = 0;  // records the killed children managed to append
    QStringList failures;
};

// `threads` threads each install `per_thread` different uids into one fresh
// pack under `dir` while another thread counts and reads the tokens; then
// every record is there exactly once, the file is well formed and the
// manifest holds every token. Uses the calling test's per-user folders.
Result concurrent_installs(const QString& dir, int threads, int per_thread);

// `child` (install_child) appends records to a configuration under `dir` in
// a loop and is killed with SIGKILL at random moments `kills` times; after
// each kill the file must be exactly the state after some whole number of
// appends, never torn or holding half a line.
Result kill_appends(const QString& child, const QString& dir, int kills);

// The configuration after `n` appends of the tokens t0, t1, ... to the fresh
// pack these runs start from.
QByteArray after_appends(int n);
QByteArray fresh_config();

}  // namespace install_stress
