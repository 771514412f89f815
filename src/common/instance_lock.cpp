#include "common/instance_lock.h"

#include <QCoreApplication>

namespace instance_lock {

bool take(QLockFile& lock, int timeout_ms) {
    if (lock.tryLock(timeout_ms)) {
        return true;
    }
    qint64 pid = 0;
    if (lock.error() != QLockFile::LockFailedError || !lock.getLockInfo(&pid, nullptr, nullptr) ||
        pid != QCoreApplication::applicationPid()) {
        return false;
    }
    return lock.removeStaleLockFile() && lock.tryLock(0);
}

}  // namespace instance_lock
