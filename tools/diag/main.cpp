// kovral-diag: the core of KOVRAL 26 without windows. Each command calls the
// functions the application calls and prints what they give as one JSON
// document; nothing secret is ever printed.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "diag_args.h"
#include "diag_registry.h"

namespace diag_registry {
std::vector<Group>& groups() {
    static std::vector<Group> all;
    return all;
}
}  // namespace diag_registry

namespace {

int usage(const char* problem) {
    if (problem != nullptr) {
        std::fprintf(stderr, "kovral-diag: %s\n", problem);
    }
    std::fprintf(stderr, "usage: kovral-diag COMMAND [ARGS] [OPTIONS]   (kovral-diag help lists the commands)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList words = QCoreApplication::arguments().mid(1);
    if (words.isEmpty()) {
        return usage("no command given");
    }
    const QString command = words.takeFirst();
    if (command == QLatin1String("help") || command == QLatin1String("--help")) {
        std::fprintf(stdout, "kovral-diag COMMAND [ARGS] [OPTIONS]\n\n");
        for (const auto& group : diag_registry::groups()) {
            std::fprintf(stdout, "%s", group.help);
        }
        return 0;
    }
    try {
        for (const auto& group : diag_registry::groups()) {
            if (auto status = group.run(command, words)) {
                return *status;
            }
        }
    } catch (const diag_args::UsageError& e) {
        return usage(e.what());
    }
    return usage(("unknown command: " + command.toStdString()).c_str());
}
