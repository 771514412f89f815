// The installer under stress: parallel installs into one configuration with
// a reader beside them, and an appending process killed at random moments.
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

    void killed_appender_never_tears_the_configuration() {
        TempUserDirs dirs;
        const auto r = install_stress::kill_appends(child_process::bin("install_child"), dirs.root(), 25);
        QCOMPARE(r.rounds, 25);
        QVERIFY(r.appended > 25);  // the kills landed while it was appending
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TstInstallReliability)
#include "tst_install_reliability.moc"
