// A child process for the settings tests.
//   settings_child loop        rewrites config.json through set_flag until killed
//   settings_child unreadable  makes config.json unreadable, sets a flag, prints the file
// With --as-nobody (when started as root) it first drops to the user nobody,
// so that file permissions apply to it.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "client/api_client.h"
#include "common/user_paths.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--as-nobody")) && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            std::perror("drop privileges");
            return 3;
        }
    }
    const QString mode = args.value(1);
    VisarroClient client;
    if (mode == QLatin1String("loop")) {
        std::printf("%s\n", client.wallet_id().toUtf8().constData());
        std::fflush(stdout);
        for (unsigned i = 0;; ++i) {
            client.set_flag(QStringLiteral("onboarded"), (i & 1) != 0);
        }
    }
    if (mode == QLatin1String("unreadable")) {
        const QByteArray path = QFile::encodeName(user_paths::config_file());
        chmod(path.constData(), 0);
        client.set_flag(QStringLiteral("onboarded"), true);
        chmod(path.constData(), 0600);
        QFile f(user_paths::config_file());
        if (!f.open(QIODevice::ReadOnly)) {
            return 4;
        }
        std::printf("%s\n%s", client.wallet_id().toUtf8().constData(), f.readAll().constData());
        return 0;
    }
    return 2;
}
