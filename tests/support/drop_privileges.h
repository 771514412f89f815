#pragma once
// Lets a test's child process run as an unprivileged user, so that the file
// permissions a test sets apply to it even when the suite runs as root.

namespace drop_privileges {

// Becomes the user nobody when running as root. False (after a message on
// standard error) when the system refused.
bool to_nobody();

}  // namespace drop_privileges
