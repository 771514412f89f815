// A child process that sets up the application's logging and then fails:
//   crash_child segv    a native crash with two further threads running
//   crash_child throw   a failure that nothing catches
#include <QCoreApplication>
#include <QThread>
#include <stdexcept>

#include "app/startup.h"

namespace {
class Idle : public QThread {
    void run() override { QThread::sleep(30); }
};
}  // namespace

int main(int argc, char** argv) {
    startup::_setup_logging();
    QCoreApplication app(argc, argv);
    const QString mode = QCoreApplication::arguments().value(1);
    Idle a;
    Idle b;
    a.setObjectName(QStringLiteral("IdleA"));
    b.setObjectName(QStringLiteral("IdleB"));
    a.start();
    b.start();
    QThread::msleep(200);
    if (mode == QLatin1String("segv")) {
        volatile int* p = nullptr;
        *p = 1;
    }
    if (mode == QLatin1String("throw")) {
        throw std::runtime_error("nobody catches this");
    }
    return 2;
}
