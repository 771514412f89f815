#include "install_stress.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "common/user_paths.h"
#include "install/fm_installer.h"
#include "temp_user_dirs.h"

namespace install_stress {
namespace {

QByteArray small_png() {
    QImage img(260, 310, QImage::Format_RGB32);
    img.fill(QColor(40, 90, 160));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

}  // namespace

QByteArray fresh_config() {
    return "<record>\r\n\t<list id=\"maps\">\r\n\t</list>\r\n</record>\r\n";
}

QByteArray after_appends(int n) {
    QByteArray lines;
    for (int i = 0; i < n; ++i) {
        lines += fm_installer::_record_line(QStringLiteral("t%1").arg(i));
    }
    return "<record>\r\n\t<list id=\"maps\">\r\n\t" + lines + "</list>\r\n</record>\r\n";
}

Result concurrent_installs(const QString& dir, int threads, int per_thread) {
    Result r;
    const QString cfg = dir + QStringLiteral("/graphics/faces/Stress/config.xml");
    QDir(QFileInfo(cfg).absolutePath()).removeRecursively();
    QFile::remove(user_paths::manifest_file());
    TempUserDirs::write(cfg, fresh_config());
    const QByteArray png = small_png();
    std::atomic<bool> done{false};
    std::atomic<int> errors{0};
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
    done = true;
    reader.join();
    ++r.rounds;
    if (errors > 0) {
        r.failures << QStringLiteral("%1 installs failed").arg(errors.load());
    }
    const QByteArray text = TempUserDirs::read(cfg);
    if (!text.startsWith("<record>\r\n\t<list id=\"maps\">\r\n") || !text.endsWith("</list>\r\n</record>\r\n") ||
        text.count("</list>") != 1) {
        r.failures << QStringLiteral("the configuration is not well formed");
    }
    const QSet<QString> manifest = fm_installer::_manifest_tokens();
    for (int uid = 100000; uid < 100000 + threads * per_thread; ++uid) {
        const QString token = QString::number(uid);
        const qsizetype n = text.count(fm_installer::_record_line(token));
        if (n != 1) {
            r.failures << QStringLiteral("uid %1 has %2 record lines").arg(uid).arg(n);
        }
        if (!manifest.contains(token)) {
            r.failures << QStringLiteral("the manifest lacks %1").arg(token);
        }
    }
    if (text.count("<record from=") != threads * per_thread) {
        r.failures
            << QStringLiteral("%1 records instead of %2").arg(text.count("<record from=")).arg(threads * per_thread);
    }
    return r;
}

Result kill_appends(const QString& child, const QString& dir, int kills) {
    Result r;
    const QString cfg = dir + QStringLiteral("/kill/config.xml");
    TempUserDirs::write(cfg, fresh_config());
    auto* rng = QRandomGenerator::global();
    int appended = 0;
    for (int i = 0; i < kills; ++i) {
        QProcess p;
        p.start(child, {cfg, QString::number(appended)});
        if (!p.waitForReadyRead(20000)) {
            r.failures << QStringLiteral("kill %1: the child did not start").arg(i);
            p.kill();
            p.waitForFinished();
            continue;
        }
        QThread::usleep(rng->bounded(30000));
        p.kill();  // SIGKILL
        p.waitForFinished();
        ++r.rounds;
        const QByteArray text = TempUserDirs::read(cfg);
        const int n = static_cast<int>(text.count("<record from="));
        if (n < appended || text != after_appends(n)) {
            r.failures << QStringLiteral("kill %1: the configuration is torn (%2 records, %3 before)")
                              .arg(i)
                              .arg(n)
                              .arg(appended);
            TempUserDirs::write(cfg, after_appends(appended));
            continue;
        }
        appended = n;
    }
    r.appended = appended;
    return r;
}

}  // namespace install_stress
