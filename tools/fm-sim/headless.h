#pragma once
// fm-sim without a window: the commands that do not need one (quit, pid,
// show, open, bridge, hide, header) on standard input, and the bridge file
// kept fresh while its person is shown, as the game with the plug-in does.
#include <csignal>
#include <string>
#include <vector>

#include "screen.h"

namespace headless {

// Prints `ready` and answers commands until "quit", the end of standard
// input is followed by `term`, or `term` is set.
int run(std::vector<screen::Person> persons, const std::string& ready, volatile std::sig_atomic_t& term);

}  // namespace headless
