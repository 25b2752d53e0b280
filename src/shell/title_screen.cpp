#include <algorithm>
#include <array>
#include <string>

#include "shell/program.h"

namespace quorble {

namespace {

// The title in block pixels, two pixel rows to a text row; row eight is empty, so the
// last text row is the letters' bottom edge alone.
constexpr std::array<const char*, 8> bannerPixels = {
    " #####  ##   ##  #####  ######  ######  ##      ######",
    "##   ## ##   ## ##   ## ##   ## ##   ## ##      ##",
    "##   ## ##   ## ##   ## ##   ## ##   ## ##      ##",
    "##   ## ##   ## ##   ## ######  ######  ##      ####",
    "##  ### ##   ## ##   ## ## ##   ##   ## ##      ##",
    "##   ## ##   ## ##   ## ##  ##  ##   ## ##      ######",
    " #### #  #####   #####  ##   ## ######  ####### #####",
    "",
};

// Text row k (0 to 3) of the banner in the glyphs 223 (upper half), 219 (full) and
// 220 (lower half), without trailing blanks.
std::string bannerRow(int k) {
  const std::string upper = bannerPixels[2 * k];
  const std::string lower = bannerPixels[2 * k + 1];
  std::string row;
  for (std::size_t i = 0; i < std::max(upper.size(), lower.size()); ++i) {
    const bool top = i < upper.size() && upper[i] == '#';
    const bool bottom = i < lower.size() && lower[i] == '#';
    row += static_cast<char>(top && bottom ? 219 : top ? 223 : bottom ? 220 : 32);
  }
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// The tennis line of the menu, as the players of the game are called.
const char* tennisLine(ComputerSides computer) {
  switch (computer) {
    case ComputerSides::left:
      return "A -- TENNIS against the COMPUTER";
    case ComputerSides::both:
      return "A -- TENNIS for TWO COMPUTERS";
    case ComputerSides::none:
      break;
  }
  return "A -- TENNIS for TWO PLAYERS";
}

}  // namespace

void showTitleScreen(Program& program) {
  Console& c = program.console;
  c.setColours(13, 0, 0);
  c.moveCursor(7, 14, false);
  c.printText(bannerRow(0), withLineEnd);
  c.moveCursor({}, 14);
  c.printText(bannerRow(1), withLineEnd);
  c.moveCursor({}, 14);
  c.printText(bannerRow(2), withLineEnd);
  c.moveCursor({}, 14);
  c.printText(bannerRow(3), withLineEnd);
  calibrateSpeed(program);
  c.setColours(14, 0);
  c.moveCursor(13, 27);
  c.printText(tennisLine(program.computerSides), withLineEnd);
  c.moveCursor(15, 27);
  c.printText("B -- SQUASH for ONE PLAYER", withLineEnd);
  c.setColours(7, 0);
  c.moveCursor(20, 24);
  c.printText("Select game or press F8 to exit.", withLineEnd);
}

void calibrateSpeed(Program& program) {
  Console& c = program.console;
  GameState& s = program.state;
  c.present();  // the banner stands on the display while the speed is measured
  s.clockMark = static_cast<float>(c.secondsOfDay());
  do {
    c.calibrationSpin();
  } while (static_cast<float>(c.secondsOfDay()) == s.clockMark);
  s.clockMark = static_cast<float>(c.secondsOfDay());
  s.speedCount = 0;
  for (;;) {
    c.calibrationSpin();
    if (static_cast<float>(c.secondsOfDay()) != s.clockMark) break;
    s.speedCount += 1;
  }
  c.paceDelays(s.speedCount);  // a delay pass lasts a fortieth of the step just measured
}

}  // namespace quorble
