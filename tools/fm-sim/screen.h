#pragma once
// fm-sim's game window: the player profile screen as the game draws it, the
// header "First Last (ID: uid)" near the top, the club name in its strip and
// other people's names around it, driven by standard-input commands.
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace screen {

struct Person {
    std::int64_t uid = 0;
    std::int64_t index = 0;
    std::string first_name;
    std::string last_name;
    std::string club;
    std::string screen_name;  // the name the header shows, when not "first last"
    std::string screen_club;  // the club the club strip shows, when not the squad's
};

struct Options {
    int width = 1920;
    int height = 1080;
    std::int64_t show = 0;  // 0: nobody, as on the game's start screen
};

// Whether this build has the window; a build without it runs headless.
extern const bool BUILT;

// The persons of a career fixture as the window shows them.
std::vector<Person> persons_of(const nlohmann::json& career);

// Runs the window and the command loop until "quit" or `term` is set. The
// first line (`ready`) is printed once the window is up.
int run(int& argc, char** argv, const Options& options, std::vector<Person> persons, const std::string& ready,
        volatile std::sig_atomic_t& term);

}  // namespace screen
