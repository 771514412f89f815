#pragma once
// The process start: the log and crash log, the uncaught-failure and Qt
// message handlers, the single-instance lock and the main window.
#include <QString>

namespace startup {

// Prepares the log folder, visarro.log, crash.log and the handlers, and
// writes the banner line. Returns the log folder. Throws OperationError when
// the folder or the log file cannot be created.
QString _setup_logging();

// The whole start-up; the process exit status.
int run(int argc, char** argv);

}  // namespace startup
