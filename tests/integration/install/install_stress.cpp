/*
 * Puts the installer under load from threads, from processes and from children killed at random
 * moments, then reads the configuration back and compares it with the bytes it should hold. A run
 * writes its own starting file first and notes deviations as text in a Result, so one failure does
 * not hide the next. The kill runs carry the good state from round to round, and their versions
 * with lanes spread the rounds over threads with a folder each.
 */
#include "install_stress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/user_paths.h"
#include "install/fm_installer.h"
#include "temp_user_dirs.h"
#include "test_image.h"

namespace install_stress {
// The picture's content does not matter to the checks here, which look at records, the manifest
// and backups.
QByteArray plain_png() {
    return test_image::png(260, 310, QColor(40, 90, 160));
}

// The line ends and tabs matter, as the results are compared byte for byte. These bytes equal
// after_appends(0).
QByteArray fresh_config() {
    return "<record>\r\n\t<list id=\"maps\">\r\n\t</list>\r\n</record>\r\n";
}

// Builds the whole file expected once t0 to t<n-1> are appended in order. New lines go between the
// tab that indents the closing tag and the tag itself.
QByteArray after_appends(int n) {
    QByteArray lines;
    for (int i = 0; i < n; ++i) {
        lines += fm_installer::_record_line(QStringLiteral("t%1").arg(i));
    }
    return "<record>\r\n\t<list id=\"maps\">\r\n\t" + lines + "</list>\r\n</record>\r\n";
}

// Gives each thread its own block of uids, so no two install the same one: with 10 per thread,
// thread 2 takes 100020 to 100029. The pack folder and the manifest are removed first, since old
// entries would falsify the counts.
Result concurrent_installs(const QString& dir, int threads, int per_thread) {
    Result r;
    const QString cfg = dir + QStringLiteral("/graphics/faces/Stress/config.xml");
    QDir(QFileInfo(cfg).absolutePath()).removeRecursively();
    QFile::remove(user_paths::manifest_file());
    TempUserDirs::write(cfg, fresh_config());
    const QByteArray png = plain_png();
    std::atomic<bool> done{false};
    std::atomic<int> errors{0};
    // Reads the file while it is being rewritten. The answers are dropped; the point is the
    // overlap with the writers.
    std::thread reader([&] {
        while (!done) {
            fm_installer::count_generated(cfg);
            fm_installer::existing_face_tokens(cfg);
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                // An exception that left the thread's function would end the program, so it is
                // counted here and reported after the join.
                try {
                    fm_installer::install_face(100000 + t * per_thread + i, png, cfg);
                } catch (const std::exception&) {
                    ++errors;
                }
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    // Set only after the workers are joined, so that reading goes on for as long as they install.
    // The reader uses local variables and must be joined before the function returns.
    done = true;
    reader.join();
    ++r.rounds;
    if (errors > 0) {
        r.failures << QStringLiteral("%1 installs failed").arg(errors.load());
    }
    const QByteArray text = TempUserDirs::read(cfg);
    // A second closing tag would show the tail of one write left behind another.
    if (!text.startsWith("<record>\r\n\t<list id=\"maps\">\r\n") || !text.endsWith("</list>\r\n</record>\r\n") ||
        text.count("</list>") != 1) {
        r.failures << QStringLiteral("the configuration is not well formed");
    }
    const QSet<QString> manifest = fm_installer::_manifest_tokens();
    for (int uid = 100000; uid < 100000 + threads * per_thread; ++uid) {
        const QString token = QString::number(uid);
        const qsizetype n = text.count(fm_installer::_record_line(token));
        // Zero lines mean an install was lost when another writer replaced the file; two mean it
        // was recorded twice.
        if (n != 1) {
            r.failures << QStringLiteral("uid %1 has %2 record lines").arg(uid).arg(n);
        }
        if (!manifest.contains(token)) {
            r.failures << QStringLiteral("the manifest lacks %1").arg(token);
        }
    }
    // The loop above only looks for expected uids; the total also reveals records for others.
    if (text.count("<record from=") != threads * per_thread) {
        r.failures
            << QStringLiteral("%1 records instead of %2").arg(text.count("<record from=")).arg(threads * per_thread);
    }
    return r;
}

namespace {

// Leftover temporary files of killed writers in the pack folder.
int leftovers(const QString& pack) {
    // Hidden files are included, so temporary files with a leading dot count too.
    return static_cast<int>(QDir(pack).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).size());
}

}  // namespace

// Same check across processes, where a lock inside one process cannot help. The uids are computed
// as int from 2000000000, so processes * per_process must stay below about 147 million.
Result concurrent_processes(const QString& child, const QString& dir, int processes, int per_process) {
    Result r;
    const QString cfg = dir + QStringLiteral("/graphics/faces/Processes/config.xml");
    QDir(QFileInfo(cfg).absolutePath()).removeRecursively();
    QFile::remove(user_paths::manifest_file());
    TempUserDirs::write(cfg, fresh_config());
    std::vector<std::unique_ptr<QProcess>> children;
    for (int p = 0; p < processes; ++p) {
        // The children are all started before the first wait, so that they overlap.
        auto c = std::make_unique<QProcess>();
        c->start(child, {QStringLiteral("install"), cfg, QString::number(2000000000 + p * per_process),
                         QString::number(per_process)});
        children.push_back(std::move(c));
    }
    for (auto& c : children) {
        // The child ends with 1 if an install threw and prints the reason to stderr. One that is
        // still running is killed and waited for before its QProcess goes away.
        if (!c->waitForFinished(120000) || c->exitStatus() != QProcess::NormalExit || c->exitCode() != 0) {
            r.failures << QStringLiteral("an installing process failed: %1")
                              .arg(QString::fromUtf8(c->readAllStandardError()).trimmed());
            c->kill();
            c->waitForFinished();
        }
    }
    ++r.rounds;
    const QByteArray text = TempUserDirs::read(cfg);
    if (!text.startsWith("<record>\r\n\t<list id=\"maps\">\r\n") || !text.endsWith("</list>\r\n</record>\r\n") ||
        text.count("</list>") != 1) {
        r.failures << QStringLiteral("the configuration is not well formed");
    }
    // Asks for the tokens owned by this pack, not for the whole manifest as the thread run does.
    const QSet<QString> own = fm_installer::owned_tokens(cfg);
    for (qint64 uid = 2000000000; uid < 2000000000 + processes * per_process; ++uid) {
        for (const QString& token : fm_installer::tokens_for(uid)) {
            const qsizetype n = text.count(fm_installer::_record_line(token));
            if (n != 1) {
                r.failures << QStringLiteral("%1 has %2 record lines").arg(token).arg(n);
            }
            if (!own.contains(token)) {
                r.failures << QStringLiteral("the manifest lacks %1 for the pack").arg(token);
            }
        }
    }
    const qsizetype records = text.count("<record from=");
    // An install at these uids writes two records, one for each token from tokens_for, hence the
    // factor 2.
    if (records != 2 * processes * per_process) {
        r.failures << QStringLiteral("%1 records instead of %2").arg(records).arg(2 * processes * per_process);
    }
    return r;
}

// Kills an appending child again and again; the file must then equal after_appends(n) with n no
// smaller than before. If 12 records stood and the child added t12 and t13 before it died, n is 14
// and the next child starts at t14.
Result kill_appends(const QString& child, const QString& dir, int kills) {
    Result r;
    const QString cfg = dir + QStringLiteral("/kill/config.xml");
    const QString pack = QFileInfo(cfg).absolutePath();
    TempUserDirs::write(cfg, fresh_config());
    auto* rng = QRandomGenerator::global();
    int appended = 0;
    for (int i = 0; i < kills; ++i) {
        // Without a backup in place the child has to make a first one again, so a kill can land in
        // the middle of that too.
        QFile::remove(cfg + QStringLiteral(".bak"));
        QProcess p;
        p.start(child, {cfg, QString::number(appended)});
        // Waits for the child's "started" line, so that the random delay of up to 20 ms falls on
        // its writes and not on program start.
        if (!p.waitForReadyRead(20000)) {
            r.failures << QStringLiteral("kill %1: the child did not start").arg(i);
            p.kill();
            p.waitForFinished();
            continue;
        }
        QThread::usleep(rng->bounded(20000));
        p.kill();  // SIGKILL
        p.waitForFinished();
        ++r.rounds;
        const QByteArray text = TempUserDirs::read(cfg);
        const int n = static_cast<int>(text.count("<record from="));
        const QString bak = cfg + QStringLiteral(".bak");
        // The backup must hold the file as it was before this round's first append. None at all is
        // fine, as the kill may come earlier.
        if (QFileInfo::exists(bak) && TempUserDirs::read(bak) != after_appends(appended)) {
            r.failures
                << QStringLiteral("kill %1: a partial first backup (%2 bytes)").arg(i).arg(QFileInfo(bak).size());
        }
        // One temporary file may remain from the writer just killed; more would mean that later
        // writers leave old ones lying.
        if (leftovers(pack) > 1) {
            r.failures << QStringLiteral("kill %1: %2 temporary files pile up").arg(i).arg(leftovers(pack));
        }
        if (n < appended || text != after_appends(n)) {
            r.failures << QStringLiteral("kill %1: the configuration is torn (%2 records, %3 before)")
                              .arg(i)
                              .arg(n)
                              .arg(appended);
            // Puts back the last good state and leaves appended alone, so one torn file does not
            // make the following rounds fail as well.
            TempUserDirs::write(cfg, after_appends(appended));
            continue;
        }
        appended = n;
    }
    r.appended = appended;
    return r;
}

// Kills a child that installs t0 to t4 and purges them in a loop. Whatever the moment, the
// configuration and its backups must equal one of six whole states, and the foreign records f0 and
// f1 with the comment between them must survive.
Result kill_purges(const QString& child, const QString& dir, int kills) {
    Result r;
    const QString cfg = dir + QStringLiteral("/purge/config.xml");
    const QString pack = QFileInfo(cfg).absolutePath();
    const QByteArray theirs = fm_installer::_record_line(QStringLiteral("f0")) + "\t<!-- kept -->\r\n" +
                              fm_installer::_record_line(QStringLiteral("f1"));
    // The states a purge may leave or back up: somebody else's records
    // and the first k of ours after them.
    QList<QByteArray> states;
    // k runs from 0, all purged, to 5, all installed. The child appends in a fixed order, so k = 2
    // can only mean t0 and t1.
    for (int k = 0; k <= 5; ++k) {
        QByteArray ours;
        for (int j = 0; j < k; ++j) {
            ours += fm_installer::_record_line(QStringLiteral("t%1").arg(j));
        }
        states << "<record>\r\n\t<list id=\"maps\">\r\n\t" + theirs + ours + "</list>\r\n</record>\r\n";
    }
    TempUserDirs::write(cfg, states[0]);
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < kills; ++i) {
        QProcess p;
        p.start(child, {QStringLiteral("purge"), cfg});
        if (!p.waitForReadyRead(20000)) {
            r.failures << QStringLiteral("kill %1: the child did not start").arg(i);
            p.kill();
            p.waitForFinished();
            continue;
        }
        // A round of five installs and a purge takes some 25 ms here.
        QThread::usleep(rng->bounded(50000));
        p.kill();  // SIGKILL
        p.waitForFinished();
        ++r.rounds;
        // Counts the purges that finished, so a caller can tell whether the kills reached that
        // stage at all.
        r.purges += static_cast<int>(p.readAllStandardOutput().count("purged\n"));
        const QByteArray text = TempUserDirs::read(cfg);
        if (!states.contains(text)) {
            r.failures << QStringLiteral("kill %1: the configuration is torn (%2 bytes)").arg(i).arg(text.size());
            TempUserDirs::write(cfg, states[0]);
        }
        const QDir folder(pack);
        for (const QString& b : folder.entryList({QStringLiteral("config.xml.bak*")}, QDir::Files | QDir::Hidden)) {
            const QByteArray copy = TempUserDirs::read(folder.filePath(b));
            if (!states.contains(copy)) {
                r.failures << QStringLiteral("kill %1: a partial backup %2 (%3 bytes)").arg(i).arg(b).arg(copy.size());
            }
            // The plain .bak stays for the next round, while numbered or otherwise suffixed copies
            // are removed once checked.
            if (b != QLatin1String("config.xml.bak")) {
                QFile::remove(folder.filePath(b));  // purge backups only pile up
            }
        }
        if (leftovers(pack) > 1) {
            r.failures << QStringLiteral("kill %1: %2 temporary files pile up").arg(i).arg(leftovers(pack));
        }
    }
    return r;
}

namespace {

// Splits the kills as evenly as possible, the first lanes taking the remainder: 10 kills in 4
// lanes make 3, 3, 2 and 2. lanes must be at least 1. The results vector has its full size
// beforehand and a thread writes only its own element, so no lock is needed.
Result in_lanes(const QString& dir, int kills, int lanes,
                const std::function<Result(const QString& dir, int kills)>& run) {
    std::vector<Result> results(static_cast<std::size_t>(lanes));
    std::vector<std::thread> threads;
    for (int l = 0; l < lanes; ++l) {
        const int share = kills / lanes + (l < kills % lanes ? 1 : 0);
        // l and share are captured by value because they change with the loop; the rest outlives
        // the threads, which are joined below.
        threads.emplace_back([&, l, share] {
            results[static_cast<std::size_t>(l)] = run(dir + QStringLiteral("/lane%1").arg(l), share);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    Result sum;
    for (const Result& r : results) {
        sum.rounds += r.rounds;
        sum.appended += r.appended;
        sum.purges += r.purges;
        sum.failures << r.failures;
    }
    return sum;
}

}  // namespace

// The lambda passes three arguments and so reaches the version without lanes, not this one again.
Result kill_appends(const QString& child, const QString& dir, int kills, int lanes) {
    return in_lanes(dir, kills, lanes, [&](const QString& d, int k) { return kill_appends(child, d, k); });
}

Result kill_purges(const QString& child, const QString& dir, int kills, int lanes) {
    return in_lanes(dir, kills, lanes, [&](const QString& d, int k) { return kill_purges(child, d, k); });
}

}  // namespace install_stress
