#pragma once

#include "console/console.h"
#include "games/game_state.h"

namespace quorble {

// Unwinds a game from any depth to the program's loop, which starts over.
struct GameAbandoned {};

// One run of the program: the console it draws on and its one record of state.
struct Program {
  explicit Program(Console& c) : console(c) {}
  Console& console;
  GameState state;
};

// The program entry: opens the console, then starts over again and again until the program
// ends. Returns the exit status.
int runProgram(Program& program);

// The restart point and the main menu.
void startOver(Program& program);
void runMainMenu(Program& program);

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

// The games.
void enterSquash(Program& program);
void drawSquashCourt(Program& program);
void playSquashRally(Program& program);
void enterTennis(Program& program);
void drawTennisCourt(Program& program);
void playTennisRally(Program& program);

}  // namespace quorble
