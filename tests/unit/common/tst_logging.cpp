// The log file: the record format, the level floor, Qt's messages and
// records from many threads that never interleave.
#include <QRegularExpression>
#include <QtTest>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "common/logging.h"
#include "temp_user_dirs.h"

namespace {
const QRegularExpression kRecord(
    R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} (INFO|WARNING|ERROR|CRITICAL) \[([^\]]+)\] (.*)$)");
}

class TstLogging : public QObject {
    Q_OBJECT
    TempUserDirs _dirs;
    QString _path;

    QStringList lines() const { return QString::fromUtf8(TempUserDirs::read(_path)).split('\n', Qt::SkipEmptyParts); }

private slots:
    void initTestCase() {
        _path = _dirs.root() + "/visarro.log";
        QVERIFY(logging::open(_path));
        logging::install_qt_handler();
    }

    void records_have_the_line_format_and_floor() {
        logging::write(logging::Level::Debug, "not written");
        logging::info("plain record");
        const QStringList all = lines();
        QVERIFY(!all.join('\n').contains("not written"));
        const auto m = kRecord.match(all.last());
        QVERIFY2(m.hasMatch(), qPrintable(all.last()));
        QCOMPARE(m.captured(1), QString("INFO"));
        QCOMPARE(m.captured(2), QString("MainThread"));
        QCOMPARE(m.captured(3), QString("plain record"));
    }

    void qt_messages_are_routed_with_their_level() {
        qWarning("disk is %s", "slow");
        qCritical("broken");
        qDebug("chatter");
        const QStringList all = lines();
        QVERIFY(all[all.size() - 3].endsWith(" WARNING [MainThread] Qt: disk is slow"));
        QVERIFY(all[all.size() - 2].endsWith(" ERROR [MainThread] Qt: broken"));
        QVERIFY(all[all.size() - 1].endsWith(" INFO [MainThread] Qt: chatter"));
    }

    void failure_details_follow_the_record() {
        try {
            throw OperationError(QString("insufficient credits"));
        } catch (...) {
            logging::exception(logging::Level::Error, "generation failed", std::current_exception());
        }
        const QString text = QString::fromUtf8(TempUserDirs::read(_path));
        const qsizetype at = text.lastIndexOf(" ERROR [MainThread] generation failed\n");
        QVERIFY(at > 0);
        QVERIFY(text.mid(at).contains("\nOperationError: insufficient credits\nRaised at:\n"));
    }

    void records_from_many_threads_never_interleave() {
        const QString long_text(300, 'x');
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 400; ++i) {
                    logging::info(QString("t%1 r%2 %3").arg(t).arg(i).arg(long_text));
                }
            });
        }
        for (auto& th : threads) {
            th.join();
        }
        int ours = 0;
        for (const QString& line : lines()) {
            if (!line.contains(long_text)) {
                continue;
            }
            const auto m = kRecord.match(line);
            QVERIFY2(m.hasMatch() && m.captured(3).endsWith(long_text) && m.captured(2).startsWith("Thread-"),
                     qPrintable(line.left(80)));
            ++ours;
        }
        QCOMPARE(ours, 8 * 400);
    }
};

QTEST_GUILESS_MAIN(TstLogging)
#include "tst_logging.moc"
