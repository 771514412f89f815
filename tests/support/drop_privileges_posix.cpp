#include "drop_privileges.h"

#include <grp.h>
#include <unistd.h>

#include <cstdio>

namespace drop_privileges {

bool to_nobody() {
    if (geteuid() != 0) {
        return true;
    }
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
        std::perror("drop privileges");
        return false;
    }
    return true;
}

}  // namespace drop_privileges
