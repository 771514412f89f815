#pragma once
// The lock that lets one instance of the application run at a time.
#include <QLockFile>

namespace instance_lock {

// Takes `lock`, waiting up to `timeout_ms` for another instance to let go.
// Qt counts a lock as stale when the process that wrote it has ended or is a
// program of another name. A lock whose process id is this process's own was
// left by an ended instance whose id repeated (Wine numbers the processes of
// each of its sessions from the start, and so does a fresh process
// namespace): it is taken over too.
bool take(QLockFile& lock, int timeout_ms);

}  // namespace instance_lock
