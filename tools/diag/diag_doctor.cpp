// kovral-diag: why a person's face does not show in the game.
#include "diag_args.h"
#include "diag_registry.h"
#include "install/face_doctor.h"

namespace diag_doctor {
namespace {

const char* const HELP = "  doctor UID [--pid N]                      why a person's face does not show\n";

using diag_args::Args;
using diag_args::UsageError;

qint64 number(const QString& word, const char* what) {
    bool ok = false;
    const qint64 v = word.toLongLong(&ok);
    if (!ok || v < 0) {
        throw UsageError(std::string(what) + " must be a non-negative integer, got " + word.toStdString());
    }
    return v;
}

std::optional<int> run(const QString& command, const QStringList& words) {
    if (command != QLatin1String("doctor")) {
        return std::nullopt;
    }
    const Args args = diag_args::parse(words, {QStringLiteral("pid")});
    face_doctor::Options options;
    if (const auto pid = args.option(QStringLiteral("pid"))) {
        options.game_pids = std::vector<int>{static_cast<int>(number(*pid, "--pid"))};
    }
    // A read-side command: every problem is a finding, never a failure.
    diag_args::print(face_doctor::to_json(face_doctor::diagnose(number(args.at(0, "UID"), "UID"), options)));
    return 0;
}

const diag_registry::Registration registration({HELP, run});

}  // namespace
}  // namespace diag_doctor
