// The installer under stress: parallel installs into one configuration with
// a reader beside them, processes installing at once, and appending and
// purging processes killed at random moments.
#include <QtTest>

#include "child_process.h"
#include "install_stress.h"
#include "temp_user_dirs.h"

class TstInstallReliability : public QObject {
    Q_OBJECT
private slots:
    void concurrent_installs_lose_nothing() {
        TempUserDirs dirs;
        for (int round = 0; round < 2; ++round) {
            const auto r = install_stress::concurrent_installs(dirs.root(), 8, 12);
            QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.mid(0, 5).join('\n')));
        }
    }

    void processes_installing_at_once_lose_nothing() {
        TempUserDirs dirs;
        const auto r = install_stress::concurrent_processes(child_process::bin("install_child"), dirs.root(), 8, 10);
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.mid(0, 5).join('\n')));
    }

    void killed_appender_never_tears_the_configuration() {
        TempUserDirs dirs;
        const auto r = install_stress::kill_appends(child_process::bin("install_child"), dirs.root(), 500, 4);
        qInfo("%d kills during appends, %d records appended", r.rounds, r.appended);
        QCOMPARE(r.rounds, 500);
        // The child does nothing but append once it has started, so every
        // kill lands in an append; the appends went on through them.
        QVERIFY(r.appended > 0);
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.mid(0, 5).join('\n')));
    }

    void killed_purger_never_tears_the_configuration() {
        TempUserDirs dirs;
        const auto r = install_stress::kill_purges(child_process::bin("install_child"), dirs.root(), 500, 4);
        qInfo("%d kills during installs and purges, %d purges finished", r.rounds, r.purges);
        QCOMPARE(r.rounds, 500);
        QVERIFY(r.purges > 0);
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.mid(0, 5).join('\n')));
    }
};

QTEST_GUILESS_MAIN(TstInstallReliability)
#include "tst_install_reliability.moc"
