// Executable names from /proc, as a Wine game shows them, and the name match.
#include <QFile>
#include <QtTest>

#include "platform/process.h"

class TstProcess : public QObject {
    Q_OBJECT
private slots:
    void executable_name_data() {
        QTest::addColumn<QByteArray>("cmdline");
        QTest::addColumn<QByteArray>("comm");
        QTest::addColumn<QString>("expected");
        // The length is given because the arguments are separated by NUL bytes, at which a plain C
        // string would end. The 22 bytes include the literal's own terminator, which closes the
        // last argument.
        QTest::newRow("unix path") << QByteArray("/usr/bin/python3\0-m\0x", 22) << QByteArray("python3\n") << "python3";
        QTest::newRow("windows path") << QByteArray("C:\\Games\\FM\\fm.exe\0", 19) << QByteArray("fm.exe\n")
                                      << "fm.exe";
        // The two sources disagree here on purpose: the command line wins over comm. In the next
        // row it is empty, so comm is used, without its newline and with its slash kept.
        QTest::newRow("bare word") << QByteArray("fm\0", 3) << QByteArray("x\n") << "fm";
        QTest::newRow("kernel thread: no command line") << QByteArray() << QByteArray("kworker/0:1\n") << "kworker/0:1";
    }
    void executable_name() {
        QFETCH(QByteArray, cmdline);
        QFETCH(QByteArray, comm);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(process::_executable_name(cmdline.toStdString(), comm.toStdString())),
                 expected);
    }

    void wine_game_is_named_by_its_command_line_data() {
        QTest::addColumn<QString>("cmdline_file");
        QTest::newRow("started with a unix path") << "cmdline";
        QTest::newRow("started with a windows path") << "cmdline-windows-path";
    }
    void wine_game_is_named_by_its_command_line() {
        QFETCH(QString, cmdline_file);
        const QString dir = QStringLiteral(KOVRAL_SOURCE_DIR "/tests/data/wine-proc/");
        QFile cmd(dir + cmdline_file);
        QFile comm(dir + "comm");
        if (!cmd.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly)) {
            QFAIL("the Wine /proc samples are missing");
        }
        const std::string name = process::_executable_name(cmd.readAll().toStdString(), comm.readAll().toStdString());
        // Compared in lower case, so the spelling in the samples does not matter.
        QCOMPARE(QString::fromStdString(name).toLower(), QString("fm.exe"));
    }

    void finds_itself_by_any_form_of_its_name() {
        const int self = static_cast<int>(QCoreApplication::applicationPid());
        for (const std::string& name : {std::string("tst_process"), std::string("TST_PROCESS.EXE")}) {
            const auto pids = process::pids_by_name({name});
            // Searches the list instead of comparing it whole, because other processes of the same
            // name may be running.
            QVERIFY(std::find(pids.begin(), pids.end(), self) != pids.end());
        }
        QVERIFY(process::pids_by_name({"no-such-program-anywhere"}).empty());
    }

    void start_time_from_stat_data() {
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<qint64>("ms");  // -1: none
        // Follows the name in the line, so S is field 3 and 12345 is field 22, the start time in
        // clock ticks since boot. At the 100 ticks per second passed below that is 123.45 seconds,
        // or 123450 ms, added to the boot time of 1'000'000'000'000 ms.
        const QByteArray tail = " S 1 2 3 0 -1 4194560 100 0 0 0 5 6 0 0 20 0 1 0 12345 1000 100";
        QTest::newRow("plain name") << "4242 (fm.exe)" + tail << qint64(1'000'000'000'000 + 123'450);
        // The name itself holds a closing parenthesis followed by a blank, so only the last
        // parenthesis in the line can mark its end; stopping at the first would shift every later
        // field.
        QTest::newRow("name with blanks and parentheses")
            << "4242 (a) b (c))" + tail << qint64(1'000'000'000'000 + 123'450);
        QTest::newRow("cut short") << QByteArray("4242 (fm.exe) S 1 2 3") << qint64(-1);
        QTest::newRow("no name") << QByteArray("4242 fm.exe S") << qint64(-1);
    }
    void start_time_from_stat() {
        QFETCH(QByteArray, stat);
        QFETCH(qint64, ms);
        const auto t = process::_start_time_from_stat(stat.toStdString(), 100, 1'000'000'000'000);
        // An empty result becomes -1, which no readable line in the table gives.
        QCOMPARE(t.value_or(-1), ms);
    }

    void own_start_time_lies_between_boot_and_now() {
        const auto t = process::start_time_ms(static_cast<int>(QCoreApplication::applicationPid()));
        QVERIFY(t.has_value());
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The lower bound allows this test program to have been running for up to ten minutes; the
        // age in milliseconds is printed on failure.
        QVERIFY2(*t <= now && *t > now - 600'000, qPrintable(QString::number(now - *t)));
        QVERIFY(!process::start_time_ms(0));
    }
};

QTEST_GUILESS_MAIN(TstProcess)
#include "tst_process.moc"
