// A build without the window: the program runs headless whatever it is told.
#include "screen.h"

namespace screen {

const bool BUILT = false;

int run(int&, char**, const Options&, std::vector<Person>, const std::string&, volatile std::sig_atomic_t&) {
    return 1;
}

}  // namespace screen
