#pragma once

#include "console/console.h"
#include "games/chance.h"
#include "games/computer_sides.h"
#include "games/game_state.h"
#include "games/paddle_drivers.h"
#include "shell/score_keeper.h"

// The program's record and the shell's operations: what the games build on. The program's
// loop and its menu, which run the games, are in shell/entry.h.
namespace quorble {

// Unwinds a game from any depth to the program's loop, which starts over.
struct GameAbandoned {};

// One run of the program: the console it draws on, its one record of state, the keeper of the
// best squash scores (a table in memory unless another is given), and who plays besides the
// people at the keyboard.
struct Program {
  explicit Program(Console& c, ScoreKeeper* keeper = nullptr)
      : console(c), scores(keeper != nullptr ? keeper : &keptInMemory) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  Console& console;
  GameState state;
  MemoryScoreKeeper keptInMemory;
  ScoreKeeper* scores;
  // The tennis sides the computer plays, and its own chance: seeded from the clock by the real
  // game, fixed otherwise, so that a game can be played again the same.
  ComputerSides computerSides = ComputerSides::none;
  Chance computerChance;
  // What moves each paddle besides the keys in the game being played, set as it begins.
  PaddleDrivers drivers;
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
