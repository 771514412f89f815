#include "child_process.h"

#include <QDir>
#include <QProcess>

namespace child_process {

QString bin(const QString& name) {
    return QDir(QStringLiteral(KOVRAL_BIN_DIR)).filePath(name);
}

Result run(const QString& program, const QStringList& args, int timeout_ms, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Result r;
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString().toUtf8();
        return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(timeout_ms)) {
        r.timed_out = true;
        p.kill();
        p.waitForFinished(5000);
    }
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.exit_code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

}  // namespace child_process
