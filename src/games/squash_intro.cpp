#include "shell/program.h"

namespace quorble {

// WORK IN PROGRESS: replaced by the squash game.
void enterSquash(Program&) {}
void drawSquashCourt(Program&) {}

}  // namespace quorble
