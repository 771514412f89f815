#include "face_sandbox.h"

#include <QDir>

#include "common/user_paths.h"
#include "install/fm_paths.h"
#include "temp_user_dirs.h"

namespace face_sandbox {

QString prepare(const DevServerProcess& server, const char* wallet, const QString& root) {
    TempUserDirs::write(user_paths::config_file(),
                        QByteArray::fromStdString(json_file::to_text(
                            {{"user_id", wallet}, {"proxy_url", server.url("/generate").toStdString()}})));
    const QString data = root + "/profile/Documents/Sports Interactive/Football Manager 26";
    QDir().mkpath(data + "/graphics");
    fm_paths::save_override(data);
    return data;
}

}  // namespace face_sandbox
