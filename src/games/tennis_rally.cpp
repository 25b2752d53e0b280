#include "shell/program.h"

namespace quorble {

// WORK IN PROGRESS: replaced by the tennis game.
void playTennisRally(Program&) {}

}  // namespace quorble
