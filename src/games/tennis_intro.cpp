#include "games/game_entries.h"
#include "games/intro_parts.h"
#include "games/tennis_rally.h"

namespace quorble {

namespace {

// One key of the help: the letter in light cyan, its meaning in green behind it.
void printKeyHelp(Console& c, int row, int column, std::string_view letter,
                  std::string_view meaning) {
  c.moveCursor(row, column);
  c.setColours(11);
  c.printText(letter, noLineEnd);
  c.setColours(2);
  c.printText(meaning, noLineEnd);
}

}  // namespace

void enterTennis(Program& program) {
  Console& c = program.console;

  setPacing(program);
  c.setTextMode(40);
  c.clearScreen();
  // From here on, through the whole game, F8 leaves the game instead of the program.
  c.armF8Trap([&program] { abandonGame(program); });

  showCaption(program, Caption{.text = "ZIBO",
                               .colour = 11,
                               .column = 19,
                               .boxLeft = 16,
                               .boxRight = 25,
                               .boxColour = 3});

  // Who plays each side: a player at the keyboard, or the computer.
  const bool computerLeft = program.computerSides != ComputerSides::none;
  const bool computerRight = program.computerSides == ComputerSides::both;
  // The line end after "Left" puts "Player" under it, in columns 3 to 8 of row 14.
  c.setColours(2);
  c.moveCursor(13, 3);
  c.printText("Left", withLineEnd);
  c.printText(computerLeft ? "  Computer" : "  Player", noLineEnd);
  c.moveCursor(13, 24);
  c.printText("Right", noLineEnd);
  c.moveCursor(14, 24);
  c.printText(computerRight ? "Computer" : "Player", noLineEnd);

  if (!computerLeft) {
    printKeyHelp(c, 13, 11, "Q", "-up");
    printKeyHelp(c, 14, 11, "A", "-down");
  }
  if (!computerRight) {
    printKeyHelp(c, 13, 32, "P", "-up");
    printKeyHelp(c, 14, 32, "L", "-down");
  }
  // The one player at the keyboard has the cursor keys too.
  if (computerLeft && !computerRight) {
    c.moveCursor(15, 24);
    c.setColours(2);
    c.printText("or ", noLineEnd);
    c.setColours(11);
    c.printText("cursor keys", noLineEnd);
  }

  promptToStart(program);
  playTennisRally(program);
}

}  // namespace quorble
