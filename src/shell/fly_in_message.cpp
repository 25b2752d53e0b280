/*
 * Flies the banner text in on row 12, letter by letter: a spinner runs leftwards from column 78 up
 * to each letter's place, then the letter is printed there. The caller sets bannerText beforehand;
 * the pauses follow speedCount, apart from the fixed one at the end.
 */
#include <cstdint>
#include <string>

#include "console/cp437.h"
#include "console/failures.h"
#include "shell/program.h"

namespace quorble {

namespace {

// The spinner's pause is worked out in 16-bit signed arithmetic, which overflows on a
// machine measured above 32797.
int stepDelayOf(float speedCount) {
  const float difference = speedCount - 30;
  if (difference < -32768.0f || difference > 32767.0f) throw ConsoleFailure("overflow");
  const auto word = static_cast<std::int16_t>(difference);
  return word / 2;
}

}  // namespace

void showFlyInMessage(Program& program) {
  Console& c = program.console;
  GameState& s = program.state;
  s.spinnerGlyphs = {character(196), "/", character(179), "\\"};
  c.setColours(13, 0);
  const int length = static_cast<int>(s.bannerText.size());
  // Centres the text: 10 letters start at column 35 and end at 44.
  const int start = 40 - length / 2;
  const int stepDelay = stepDelayOf(s.speedCount);
  for (int i = 1; i <= length; ++i) {
    const char letter = s.bannerText[i - 1];
    if (letter == ' ') continue;
    const int p = start + i - 1;
    for (int column = 78; column >= p + 1; --column) {
      s.spinnerIndex += 1;
      if (s.spinnerIndex > 3) s.spinnerIndex = 0;
      c.busyDelay(stepDelay);
      c.moveCursor(12, column, false);
      // The space wipes the glyph that the step before left one column to the right.
      c.printText(s.spinnerGlyphs[static_cast<int>(s.spinnerIndex)] + " ", noLineEnd);
    }
    c.moveCursor(12, p);
    c.printText(std::string(1, letter) + " ", noLineEnd);
    c.busyDelay(s.speedCount * 2 - 60);
  }
  c.busyDelay(800);
}

}  // namespace quorble
