#pragma once
// Telling the Football Manager 26 process apart: an older edition runs under
// the same executable name, so the folder its modules were loaded from
// decides.
#include <optional>
#include <string>
#include <vector>

namespace fm26_recon {

// Whether a module path belongs to Football Manager 26 (the demo included).
bool _is_fm26_path(const std::string& path);

// The first of `pids` that is an "fm.exe" with a module from a Football
// Manager 26 folder.
std::optional<int> _first_fm26(const std::vector<int>& pids);

// The id of the running Football Manager 26, or nothing. Uncached: every
// call looks at the process list afresh.
std::optional<int> find_fm26_pid();

// Why the system refuses to let this program read a running "fm.exe" (on
// Linux: Yama's ptrace_scope, or another user's game), with how to allow
// it; nothing when it may be read or none runs. Such a game cannot be told
// apart from an older edition, since its modules cannot be listed either.
std::optional<std::string> memory_refusal();

}  // namespace fm26_recon
