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
    int purges = 0;    // purges the killed children finished
    QStringList failures;
};

// `threads` threads each install `per_thread` different uids into one fresh
// pack under `dir` while another thread counts and reads the tokens; then
// every record is there exactly once, the file is well formed and the
// manifest holds every token. Uses the calling test's per-user folders.
Result concurrent_installs(const QString& dir, int threads, int per_thread);

// `processes` processes of `child` (install_child) each install
// `per_process` different uids into one fresh pack under `dir` at once; then
// every record is there exactly once and the manifest holds every token for
// that pack. Uses the calling test's per-user folders.
Result concurrent_processes(const QString& child, const QString& dir, int processes, int per_process);

// `child` (install_child) appends records to a configuration under `dir` in
// a loop and is killed with SIGKILL at random moments `kills` times; after
// each kill the file must be exactly the state after some whole number of
// appends, never torn or holding half a line. The first backup is removed
// before each round, so that kills land in its making too: it is either
// missing or the whole configuration as the round found it. A killed
// writer's temporary file is swept by the next one.
Result kill_appends(const QString& child, const QString& dir, int kills);
// The kill runs in `lanes` threads at once, each on a folder of its own
// under `dir` (the child starts slowly; the kills need not wait for each
// other), their results summed.
Result kill_appends(const QString& child, const QString& dir, int kills, int lanes);

// `child` installs five faces among somebody else's records and purges them,
// over and over, and is killed `kills` times; after each kill the
// configuration holds somebody else's records unchanged and some whole
// number of the five, and every purge backup is one such state, whole.
Result kill_purges(const QString& child, const QString& dir, int kills);
Result kill_purges(const QString& child, const QString& dir, int kills, int lanes);

// The configuration after `n` appends of the tokens t0, t1, ... to the fresh
// pack these runs start from.
QByteArray after_appends(int n);
QByteArray fresh_config();
// A plain 260x310 PNG to install.
QByteArray plain_png();

}  // namespace install_stress
