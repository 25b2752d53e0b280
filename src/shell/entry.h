#pragma once

#include "console/key_value.h"
#include "shell/program.h"

// The top of the program: its entry loop, the restart point and the main menu, which runs the
// games through their entries (games/game_entries.h).
namespace quorble {

// The menu's own key; each game's key is in its entry.
inline constexpr LetterKey quitKey{'C'};

// The program entry: opens the console, then starts over again and again until the program
// ends. Returns the exit status.
int runProgram(Program& program);

// The restart point and the main menu.
void startOver(Program& program);
void runMainMenu(Program& program);

}  // namespace quorble
