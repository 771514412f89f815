// Appends the records t<N>, t<N+1>, ... to a configuration until it is
// killed, for the crash-safety runs. Prints one line once it has started.
//   install_child CONFIG N
#include <QCoreApplication>
#include <cstdio>

#include "install/fm_installer.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        return 2;
    }
    const QString cfg = QString::fromLocal8Bit(argv[1]);
    std::printf("started\n");
    std::fflush(stdout);
    for (long n = std::atol(argv[2]);; ++n) {
        fm_installer::append_mapping(cfg, QStringLiteral("t%1").arg(n));
    }
}
