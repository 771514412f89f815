#include "common/logging.h"

#include <QDateTime>
#include <QFile>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "common/errors.h"

namespace logging {
namespace {

std::mutex g_mutex;
QFile* g_file = nullptr;  // lives until the process ends
std::thread::id g_main_thread;
std::atomic<int> g_thread_counter{0};

const char* level_name(Level level) {
    switch (level) {
        case Level::Debug:
            return "DEBUG";
        case Level::Info:
            return "INFO";
        case Level::Warning:
            return "WARNING";
        case Level::Error:
            return "ERROR";
        case Level::Critical:
            return "CRITICAL";
    }
    return "INFO";
}

QString thread_name() {
    if (std::this_thread::get_id() == g_main_thread) {
        return QStringLiteral("MainThread");
    }
    if (QThread* t = QThread::currentThread(); t != nullptr && !t->objectName().isEmpty()) {
        return t->objectName();
    }
    // A plain number per thread: a thread-local object with a destructor is
    // destroyed after its storage is freed on Windows (MinGW's emulated TLS),
    // and that write corrupts the heap.
    thread_local int number = 0;
    if (number == 0) {
        number = ++g_thread_counter;
    }
    return QStringLiteral("Thread-%1").arg(number);
}

void on_qt_message(QtMsgType type, const QMessageLogContext&, const QString& message) {
    Level level = Level::Info;
    if (type == QtWarningMsg) {
        level = Level::Warning;
    } else if (type == QtCriticalMsg || type == QtFatalMsg) {
        level = Level::Error;
    }
    write(level, QStringLiteral("Qt: ") + message);
    if (type == QtFatalMsg) {
        flush();
    }
}

}  // namespace

bool open(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        return false;
    }
    std::lock_guard lock(g_mutex);
    g_main_thread = std::this_thread::get_id();
    delete g_file;
    g_file = file.release();
    return true;
}

void flush() {
    std::lock_guard lock(g_mutex);
    if (g_file != nullptr) {
        g_file->flush();
    }
}

void write(Level level, const QString& message, const QString& details) {
    if (level < Level::Info) {
        return;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
    QString record =
        QStringLiteral("%1 %2 [%3] %4\n").arg(stamp, QLatin1String(level_name(level)), thread_name(), message);
    if (!details.isEmpty()) {
        record += details;
        if (!record.endsWith(QLatin1Char('\n'))) {
            record += QLatin1Char('\n');
        }
    }
    const QByteArray bytes = record.toUtf8();
    std::lock_guard lock(g_mutex);
    if (g_file != nullptr) {
        g_file->write(bytes);
        g_file->flush();
    }
}

void exception(Level level, const QString& message, std::exception_ptr failure) {
    write(level, message, errors::describe(failure));
}

void install_qt_handler() {
    qInstallMessageHandler(on_qt_message);
}

}  // namespace logging
