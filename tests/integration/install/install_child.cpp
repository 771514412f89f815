// The installer in a process of its own, for the crash-safety and
// concurrency runs. Prints one line once it has started.
//   install_child CONFIG N                appends t<N>, t<N+1>, ... until killed
//   install_child purge CONFIG            installs t0..t4 (picture, record, manifest)
//                                         and purges them, over and over until killed;
//                                         one line "purged" after each purge
//   install_child install CONFIG UID COUNT  installs the uids UID..UID+COUNT-1, then ends
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

#include "install/fm_installer.h"
#include "install_stress.h"

namespace {

void started() {
    std::printf("started\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    if (mode == QLatin1String("purge")) {
        const QString cfg = QString::fromLocal8Bit(argv[2]);
        const QString pack = QFileInfo(cfg).absolutePath();
        started();
        for (;;) {
            for (int k = 0; k < 5; ++k) {
                const QString token = QStringLiteral("t%1").arg(k);
                QFile png(pack + QLatin1Char('/') + token + QStringLiteral(".png"));
                if (png.open(QIODevice::WriteOnly)) {
                    png.write("picture");
                    png.close();
                }
                fm_installer::append_mapping(cfg, token);
                fm_installer::_record_manifest_tokens(cfg, {token});
            }
            fm_installer::purge_generated(cfg);
            std::printf("purged\n");
            std::fflush(stdout);
        }
    }
    if (mode == QLatin1String("install")) {
        if (argc < 5) {
            return 2;
        }
        const QString cfg = QString::fromLocal8Bit(argv[2]);
        const qint64 first = std::atoll(argv[3]);
        const int count = std::atoi(argv[4]);
        const QByteArray png = install_stress::plain_png();
        started();
        int failed = 0;
        for (qint64 uid = first; uid < first + count; ++uid) {
            try {
                fm_installer::install_face(uid, png, cfg);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                ++failed;
            }
        }
        return failed == 0 ? 0 : 1;
    }
    const QString cfg = QString::fromLocal8Bit(argv[1]);
    started();
    for (long n = std::atol(argv[2]);; ++n) {
        fm_installer::append_mapping(cfg, QStringLiteral("t%1").arg(n));
    }
}
