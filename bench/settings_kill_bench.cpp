// Kills a process that rewrites config.json through set_flag at random
// moments, 2000 times by default, and reports whether every kill left a
// file that parses and holds the same wallet id.
//   bench_settings_kill [KILLS]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "child_process.h"
#include "kill_loop.h"
#include "temp_user_dirs.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int kills = argc > 1 ? std::atoi(argv[1]) : 2000;
    TempUserDirs dirs;
    QElapsedTimer timer;
    timer.start();
    const kill_loop::Result r = kill_loop::run(child_process::bin("settings_child"), kills);
    for (const QString& f : r.failures) {
        std::printf("FAIL %s\n", qPrintable(f));
    }
    std::printf("settings kill test: %d kills, %lld intact, %lld damaged or lost, %.1f s\n", r.kills,
                static_cast<long long>(r.kills - r.failures.size()), static_cast<long long>(r.failures.size()),
                timer.elapsed() / 1000.0);
    return r.failures.isEmpty() ? 0 : 1;
}
