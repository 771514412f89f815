#pragma once
// fm-sim without a window: the commands that do not need one (quit, pid,
// show, open, bridge, hide, header) on standard input, and the bridge file
// kept fresh while its person is shown, as the game with the plug-in does.
#include <csignal>
#include <string>
#include <vector>

#include "screen.h"

namespace headless {

// Prints `ready` and answers commands until "quit" or `term` is set; with
// `end_with_input`, also when standard input ends (its writer is gone),
// otherwise it then runs on until `term`.
int run(std::vector<screen::Person> persons, const std::string& ready, volatile std::sig_atomic_t& term,
        bool end_with_input = false);

}  // namespace headless
