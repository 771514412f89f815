#include "app/application.h"

#include "common/logging.h"
#include "ui/theme.h"

KovralApplication::KovralApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setFont(theme::ui_font());
}

bool KovralApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        logging::exception(logging::Level::Critical, QStringLiteral("UNCAUGHT EXCEPTION"), std::current_exception());
        return false;
    }
}
