#pragma once
// Running the project's own programs as child processes of a test.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace child_process {

struct Result {
    int exit_code = -1;
    bool crashed = false;
    bool timed_out = false;
    QByteArray out;
    QByteArray err;
};

// The path of a program built by this project.
QString bin(const QString& name);

Result run(const QString& program, const QStringList& args, int timeout_ms = 30000,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

}  // namespace child_process
