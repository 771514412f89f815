#pragma once
// The persistent log: one appended file, one line a record
// ("YYYY-MM-DD HH:MM:SS,mmm LEVEL [thread] message"), failure details on the
// lines after it, INFO and above. Records from many threads never interleave.
#include <QString>
#include <exception>

namespace logging {

enum class Level { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// Opens `path` for appending; records written before are dropped. False when
// the file cannot be opened.
bool open(const QString& path);

// Writes buffered records to the disk (before the process ends abruptly).
void flush();

void write(Level level, const QString& message, const QString& details = {});
void exception(Level level, const QString& message, std::exception_ptr failure);

inline void info(const QString& m) {
    write(Level::Info, m);
}
inline void warning(const QString& m) {
    write(Level::Warning, m);
}
inline void error(const QString& m) {
    write(Level::Error, m);
}
inline void critical(const QString& m) {
    write(Level::Critical, m);
}

// Routes Qt's own messages into the log as "Qt: ..." records.
void install_qt_handler();

}  // namespace logging
