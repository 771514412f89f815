#pragma once
// The per-user setting of a test that makes faces for real: config.json
// pointing at a kovral-devserver with the given wallet, and a game data folder
// the installation is told to use.
#include <QString>

#include "devserver_process.h"

namespace face_sandbox {

// Writes config.json for `server` and `wallet`, makes the data folder under
// `root` and saves it as the folder choice; answers the data folder.
QString prepare(const DevServerProcess& server, const char* wallet, const QString& root);

}  // namespace face_sandbox
