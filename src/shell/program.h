#pragma once

#include "console/console.h"
#include "games/game_state.h"

// The program's record and the shell's operations: what the games build on. The program's
// loop and its menu, which run the games, are in shell/entry.h.
namespace quorble {

// Unwinds a game from any depth to the program's loop, which starts over.
struct GameAbandoned {};

// One run of the program: the console it draws on and its one record of state.
struct Program {
  explicit Program(Console& c) : console(c) {}
  Console& console;
  GameState state;
};

// The ways out.
[[noreturn]] void quitProgram(Program& program);
[[noreturn]] void abandonGame(Program& program);
int errorStop(Program& program);

// Title screen and speed measurement.
void showTitleScreen(Program& program);
void calibrateSpeed(Program& program);

// Shared by both games.
void selectLevel(Program& program);
void drawCaptionBox(Program& program);
void showFlyInMessage(Program& program);

}  // namespace quorble
