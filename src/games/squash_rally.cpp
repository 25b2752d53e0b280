#include "shell/program.h"

namespace quorble {

// WORK IN PROGRESS: replaced by the squash game.
void playSquashRally(Program&) {}

}  // namespace quorble
