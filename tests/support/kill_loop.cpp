#include "kill_loop.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include "common/json_file.h"
#include "common/user_paths.h"

namespace kill_loop {

Result run(const QString& writer, int kills) {
    Result result;
    QString id;
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < kills; ++i) {
        QProcess child;
        child.start(writer, {QStringLiteral("loop")});
        if (!child.waitForReadyRead(20000)) {
            result.failures << QStringLiteral("kill %1: the writer did not start").arg(i);
            child.kill();
            child.waitForFinished();
            continue;
        }
        const QString started = QString::fromUtf8(child.readLine()).trimmed();
        if (id.isEmpty()) {
            id = started;
        } else if (started != id) {
            result.failures << QStringLiteral("kill %1: start resolved %2 instead of %3").arg(i).arg(started, id);
        }
        QThread::usleep(rng->bounded(20000));
        child.kill();  // SIGKILL
        child.waitForFinished();
        ++result.kills;

        auto bytes = json_file::read_bytes(user_paths::config_file());
        auto parsed = bytes ? json_file::parse_object(*bytes) : std::nullopt;
        if (!parsed) {
            result.failures << QStringLiteral("kill %1: config.json does not parse").arg(i);
        } else if (QString::fromStdString(parsed->value("user_id", "")) != id) {
            result.failures << QStringLiteral("kill %1: config.json lost the wallet id").arg(i);
        }
    }
    return result;
}

}  // namespace kill_loop
