#include "app/startup.h"

#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/application.h"
#include "app/main_app.h"
#include "common/errors.h"
#include "common/instance_lock.h"
#include "common/logging.h"
#include "common/user_paths.h"
#include "i18n/i18n.h"
#include "onboarding/onboarding.h"
#include "platform/crash_handler.h"
#include "ui/theme.h"

namespace startup {
namespace {

[[noreturn]] void on_terminate() {
    logging::exception(logging::Level::Critical, QStringLiteral("UNCAUGHT EXCEPTION"), std::current_exception());
    logging::flush();
    std::abort();
}

}  // namespace

QString _setup_logging() {
    const QString dir = user_paths::log_dir();
    if (!QDir().mkpath(dir)) {
        throw OperationError(QStringLiteral("cannot create the log folder %1").arg(dir));
    }
    if (!logging::open(QDir(dir).filePath(QStringLiteral("visarro.log")))) {
        throw OperationError(QStringLiteral("cannot open %1/visarro.log").arg(dir));
    }
    // Without a crash log the process simply goes on without the native handler.
    crash_handler::install(QDir(dir).filePath(QStringLiteral("crash.log")).toStdString());
    std::set_terminate(on_terminate);
    logging::install_qt_handler();
    logging::info(QStringLiteral("=== FM26Visarro v%1 build %2 starting ===")
                      .arg(QLatin1String(main_app::APP_VERSION), QLatin1String(main_app::BUILD)));
    return dir;
}

int run(int argc, char** argv) {
    try {
        _setup_logging();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KOVRAL 26 cannot start: %s\n", e.what());
        return 1;
    }
    KovralApplication app(argc, argv);
    KovralApplication::setApplicationName(QStringLiteral("KOVRAL 26"));

    QLockFile lock(QDir(QDir::tempPath()).filePath(QStringLiteral("fm26visarro.lock")));
    lock.setStaleLockTime(0);
    if (!instance_lock::take(lock, 200)) {
        logging::info(QStringLiteral("another instance is running; this one ends"));
        QMessageBox::information(nullptr, QStringLiteral("KOVRAL 26"), i18n::tr(QStringLiteral("already_running")));
        return 0;
    }

    try {
        auto* window = new MainWindow();  // lives until the process ends from its close handler
        if (!window->client().get_flag(QStringLiteral("onboarded"), false)) {
            // First run: the wizard comes before the window; it sets the flag
            // itself when it is finished or skipped.
            try {
                SetupWizard wizard(window->client(), theme::DARK, window);
                wizard.exec();
            } catch (...) {
                logging::exception(logging::Level::Warning, QStringLiteral("setup wizard failed"),
                                   std::current_exception());
            }
        }
        window->show();
        return KovralApplication::exec();
    } catch (...) {
        logging::exception(logging::Level::Critical, QStringLiteral("main() crashed"), std::current_exception());
        throw;
    }
}

}  // namespace startup
