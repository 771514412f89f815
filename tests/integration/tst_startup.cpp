// The real program started as a user starts it: one instance at a time, a
// lock left by a killed process taken over (also one whose process id has
// come round again), one banner line per start, and the crash log written on
// a native crash.
#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

#include "child_process.h"
#include "common/instance_lock.h"
#include "common/user_paths.h"
#include "temp_user_dirs.h"

namespace {

const QString kBanner = " INFO [MainThread] === FM26Visarro v1.0.27 build 2026.07.13 starting ===";

QString name_of(const QString& window) {
    QProcess p;
    p.start("xdotool", {"getwindowname", window});
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The visible windows of `pid` whose name matches `name` (a regular
// expression). The names are matched here: xdotool's own name filter is not
// applied together with --pid.
QStringList windows(qint64 pid, const QString& name) {
    QProcess p;
    p.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    p.waitForFinished(5000);
    QStringList out;
    const QRegularExpression re(name);
    for (const QString& w : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        if (re.match(name_of(w)).hasMatch()) {
            out << w;
        }
    }
    return out;
}

bool wait_for_window(qint64 pid, const QString& name, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (!windows(pid, name).isEmpty()) {
            return true;
        }
        QTest::qWait(100);
    }
    return false;
}

}  // namespace

class TstStartup : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;

    QString log() const { return QString::fromUtf8(TempUserDirs::read(user_paths::log_dir() + "/visarro.log")); }

    void start(QProcess& p) {
        p.setProgram(child_process::bin("kovral"));
        p.start();
        QVERIFY(p.waitForStarted());
        if (!wait_for_window(p.processId(), "^KOVRAL 26   v1.0.27", 40000)) {
            // Say what became of it: a notice, an early end, or a slow start.
            const QString log_tail = log().right(1500);
            QFAIL(qPrintable(QStringLiteral("no main window; state %1, exit %2, stderr: %3\nlog: %4")
                                 .arg(p.state())
                                 .arg(p.exitCode())
                                 .arg(QString::fromUtf8(p.readAllStandardError().right(1500)), log_tail)));
        }
    }

    void stop(QProcess& p) {
        p.kill();
        p.waitForFinished(5000);
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable("xdotool").isEmpty()) {
            QSKIP("needs an X display and xdotool (the test command runs under xvfb-run)");
        }
    }
    void init() {
        _dirs = std::make_unique<TempUserDirs>();
        TempUserDirs::write(user_paths::config_file(), "{\"onboarded\": true}");
    }
    void cleanup() { _dirs.reset(); }

    void second_instance_shows_the_notice_and_exits() {
        QProcess first;
        start(first);
        QProcess second;
        second.start(child_process::bin("kovral"), QStringList());
        QVERIFY(second.waitForStarted());
        QElapsedTimer t;
        t.start();
        QVERIFY2(wait_for_window(second.processId(), "^KOVRAL 26$", 10000), "the notice appears");
        const qint64 shown_after = t.elapsed();
        const QString box = windows(second.processId(), "^KOVRAL 26$").first();
        QProcess::execute("xdotool", {"key", "--window", box, "Return"});
        QVERIFY(second.waitForFinished(5000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        qInfo("notice shown after %lld ms, process ended after %lld ms", shown_after, t.elapsed());
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(log().count(kBanner), 2);
        stop(first);
    }

    void lock_of_a_killed_process_is_taken_over() {
        QProcess first;
        start(first);
        stop(first);  // SIGKILL: the lock file stays behind
        QProcess again;
        start(again);
        QTest::qWait(500);
        QCOMPARE(again.state(), QProcess::Running);
        QCOMPARE(log().count(kBanner), 2);
        QVERIFY(!log().contains("another instance"));
        stop(again);
    }

    void lock_left_under_this_process_id_is_taken_over() {
        // The lock an ended instance leaves when this process now has its id.
        const QString path = QDir::temp().filePath("instance.lock");
        QByteArray left;
        {
            QLockFile ended(path);
            QVERIFY(ended.tryLock(0));
            left = TempUserDirs::read(path);
        }
        TempUserDirs::write(path, left);
        QLockFile plain(path);
        plain.setStaleLockTime(0);
        QVERIFY2(!plain.tryLock(0), "Qt alone takes it for a live instance");
        QLockFile lock(path);
        lock.setStaleLockTime(0);
        QVERIFY(instance_lock::take(lock, 0));
        QVERIFY(TempUserDirs::read(path).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
    }

    void closing_the_window_ends_with_status_zero() {
        QProcess p;
        start(p);
        const QString w = windows(p.processId(), "^KOVRAL 26   v1.0.27").first();
        QCOMPARE(QProcess::execute(child_process::bin("close_window"), {w}), 0);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    void first_run_shows_the_wizard_before_the_window() {
        QFile::remove(user_paths::config_file());
        QProcess p;
        p.setProgram(child_process::bin("kovral"));
        p.start();
        QVERIFY(p.waitForStarted());
        QVERIFY2(wait_for_window(p.processId(), "^Set up KOVRAL$", 20000), "the wizard appears");
        QVERIFY(windows(p.processId(), "^KOVRAL 26   v1.0.27").isEmpty());
        // Closed with the window's close button: the main window follows and
        // the flag stays unset, so the wizard comes again next time.
        QCOMPARE(
            QProcess::execute(child_process::bin("close_window"), {windows(p.processId(), "^Set up KOVRAL$").first()}),
            0);
        QVERIFY2(wait_for_window(p.processId(), "^KOVRAL 26   v1.0.27", 20000), "the main window follows");
        QVERIFY(!TempUserDirs::read(user_paths::config_file()).contains("onboarded"));
        stop(p);
    }

    void log_folder_that_cannot_be_made_fails_before_any_window() {
        QDir(user_paths::app_data_dir()).removeRecursively();
        TempUserDirs::write(user_paths::app_data_dir(), "a file where the folder should be");
        const auto r = child_process::run(child_process::bin("kovral"), {}, 10000);
        QVERIFY(!r.timed_out);
        QCOMPARE(r.exit_code, 1);
        QVERIFY(r.err.contains("cannot create the log folder"));
    }

    void native_crash_is_reported() {
        const auto r = child_process::run(child_process::bin("crash_child"), {"segv"});
        QVERIFY(r.crashed);
        const QString crash = QString::fromUtf8(TempUserDirs::read(user_paths::log_dir() + "/crash.log"));
        QVERIFY2(crash.contains("=== Fatal fault: SIGSEGV (access violation) at address 0x0"), qPrintable(crash));
        QVERIFY(crash.contains("Crashing thread: Thread "));
        QVERIFY(crash.contains("(IdleA):\n"));
        QVERIFY(crash.contains("(IdleB):\n"));
        QVERIFY(crash.contains("=== end of report ==="));
    }

    void uncaught_failure_is_logged() {
        const auto r = child_process::run(child_process::bin("crash_child"), {"throw"});
        QVERIFY(r.crashed);
        QVERIFY(log().contains(" CRITICAL [MainThread] UNCAUGHT EXCEPTION\nstd::runtime_error: nobody catches this\n"));
        const QString crash = QString::fromUtf8(TempUserDirs::read(user_paths::log_dir() + "/crash.log"));
        QVERIFY(crash.contains("=== Fatal fault: SIGABRT (abort)"));
    }
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
