#include "drop_privileges.h"

namespace drop_privileges {

// A Windows test process holds no privileges that file permissions would
// not apply to; there is nothing to drop.
bool to_nobody() {
    return true;
}

}  // namespace drop_privileges
