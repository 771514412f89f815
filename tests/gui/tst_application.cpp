// The application object and the start-up logging: the banner, a failure
// escaping an event handler is logged and the loop goes on, and the main
// window carries its title.
#include <QtTest>
#include <memory>

#include "app/application.h"
#include "app/main_app.h"
#include "app/startup.h"
#include "common/errors.h"
#include "common/user_paths.h"
#include "temp_user_dirs.h"

namespace {

class Thrower : public QObject {
public:
    int handled = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            throw OperationError(QString("boom in a handler"));
        }
        if (e->type() == QEvent::Type(QEvent::User + 1)) {
            ++handled;
            return true;
        }
        return QObject::event(e);
    }
};

}  // namespace

class TstApplication : public QObject {
    Q_OBJECT
    std::unique_ptr<TempUserDirs> _dirs;
    QString _log;

    QString log_text() const { return QString::fromUtf8(TempUserDirs::read(_log)); }

private slots:
    void initTestCase() {
        _dirs = std::make_unique<TempUserDirs>();
        const QString dir = startup::_setup_logging();
        QCOMPARE(dir, user_paths::log_dir());
        _log = dir + "/visarro.log";
    }

    void banner_is_written_once() {
        QCOMPARE(log_text().count(" INFO [MainThread] === FM26Visarro v1.0.27 build 2026.07.13 starting ===\n"), 1);
        QVERIFY(QFileInfo::exists(user_paths::log_dir() + "/crash.log"));
    }

    void failure_in_an_event_handler_is_logged_and_the_loop_goes_on() {
        Thrower t;
        QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&t, new QEvent(QEvent::Type(QEvent::User + 1)));
        QCoreApplication::processEvents();
        QTRY_COMPARE(t.handled, 1);
        const QString text = log_text();
        const qsizetype at = text.indexOf(" CRITICAL [MainThread] UNCAUGHT EXCEPTION\n");
        QVERIFY(at > 0);
        QVERIFY(text.mid(at).contains("\nOperationError: boom in a handler\n"));
    }

    void main_window_title() {
        MainWindow w;
        QCOMPARE(w.windowTitle(), QString("KOVRAL 26   v1.0.27 (build 2026.07.13)"));
        QVERIFY(!w.client().wallet_id().isEmpty());
        QVERIFY(QFileInfo::exists(user_paths::config_file()));
    }
};

int main(int argc, char** argv) {
    KovralApplication app(argc, argv);
    TstApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_application.moc"
