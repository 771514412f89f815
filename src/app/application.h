#pragma once
// The Qt application of the process. A failure that escapes an event handler
// is logged as "UNCAUGHT EXCEPTION" and the event loop goes on.
#include <QApplication>

class KovralApplication : public QApplication {
    Q_OBJECT
public:
    KovralApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
