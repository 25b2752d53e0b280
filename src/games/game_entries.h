#pragma once

#include <array>
#include <string_view>

#include "console/key_value.h"
#include "games/computer_sides.h"
#include "games/squash_rally.h"
#include "games/tennis_rally.h"

// The games, listed once: the menu runs them by their keys, the title shows their lines, and
// --help, the tests and the benchmarks know them from here.
namespace quorble {

struct Program;

// A game's entry: its pace, its intro screen, then the whole game, which returns when it is
// over (an abandoned game unwinds past it).
void enterTennis(Program& program);
void enterSquash(Program& program);

// A game's line on the title, as its players are called: people at the keyboard, the computer
// on the left (--computer) or on both sides (--computer=both). A game the computer does not
// play leaves the last two empty.
struct MenuLines {
  std::string_view players;
  std::string_view againstComputer = {};
  std::string_view twoComputers = {};
};

struct GameEntry {
  std::string_view name;  // as --help and the benchmarks call it
  LetterKey menuKey;
  MenuLines menuLines;
  void (*enter)(Program&);
  float (*frameDelay)(float delayBase, Level level);  // a rally frame's delay in passes
};

inline constexpr GameEntry tennisGame{
    .name = "tennis",
    .menuKey = {'A'},
    .menuLines = {.players = "A -- TENNIS for TWO PLAYERS",
                  .againstComputer = "A -- TENNIS against the COMPUTER",
                  .twoComputers = "A -- TENNIS for TWO COMPUTERS"},
    .enter = enterTennis,
    .frameDelay = tennisFrameDelay,
};

inline constexpr GameEntry squashGame{
    .name = "squash",
    .menuKey = {'B'},
    .menuLines = {.players = "B -- SQUASH for ONE PLAYER"},
    .enter = enterSquash,
    .frameDelay = squashFrameDelay,
};

// In the order of the title's lines.
inline constexpr std::array<GameEntry, 2> games{tennisGame, squashGame};

// The game's line on the title when the computer plays these sides.
constexpr std::string_view menuLine(const GameEntry& game, ComputerSides computer) {
  const MenuLines& lines = game.menuLines;
  if (computer == ComputerSides::left && !lines.againstComputer.empty()) {
    return lines.againstComputer;
  }
  if (computer == ComputerSides::both && !lines.twoComputers.empty()) return lines.twoComputers;
  return lines.players;
}

}  // namespace quorble
