#pragma once

// The games as the shell sees them: the main menu runs one of these two entries, and each
// plays its game to the end (or until it is abandoned) before it returns.
namespace quorble {

struct Program;

void enterSquash(Program& program);
void enterTennis(Program& program);

}  // namespace quorble
