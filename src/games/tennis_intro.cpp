#include "shell/program.h"

namespace quorble {

// WORK IN PROGRESS: replaced by the tennis game.
void enterTennis(Program&) {}
void drawTennisCourt(Program&) {}

}  // namespace quorble
