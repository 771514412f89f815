// A child process for the settings tests. Each mode first builds the client
// (the start-up settings resolution) and prints the wallet id.
//   loop             rewrites config.json through set_flag until killed
//   flag-after-lock  waits for a line on standard input, then sets a flag
//   start            sets a flag right away
// With --as-nobody, when started as root, it first becomes the user nobody so
// that file permissions apply to it.
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "client/api_client.h"
#include "drop_privileges.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--as-nobody")) && !drop_privileges::to_nobody()) {
        return 3;
    }
    const QString mode = args.value(1);
    VisarroClient client;
    std::printf("%s\n", client.wallet_id().toUtf8().constData());
    std::fflush(stdout);
    if (mode == QLatin1String("loop")) {
        for (unsigned i = 0;; ++i) {
            client.set_flag(QStringLiteral("onboarded"), (i & 1) != 0);
        }
    }
    if (mode == QLatin1String("flag-after-lock")) {
        std::string line;
        std::getline(std::cin, line);
    } else if (mode != QLatin1String("start")) {
        return 2;
    }
    client.set_flag(QStringLiteral("onboarded"), true);
    return 0;
}
