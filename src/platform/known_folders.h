#pragma once
// Where the operating system keeps the folders the system needs: the
// per-user bases and the folder of the running program.
#include <optional>
#include <string>

namespace known_folders {

// The value of an environment variable, empty when unset or empty.
std::optional<std::string> env(const char* name);

// The user's home folder (HOME, else the password database).
std::string home_dir();

// The per-user configuration base: XDG_CONFIG_HOME, else ~/.config.
std::string config_home();

// The folder that holds the running program's executable.
std::string program_dir();

}  // namespace known_folders
