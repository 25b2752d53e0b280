/*
 * Draws a frame of line glyphs around the box held in the program's state, in whatever colours are
 * set when it is called. The edges come from boxLeftCol, boxRightCol, boxTopRow and boxBottomRow,
 * which have to be set beforehand; a right edge that is not to the right of the left one ends in a
 * ConsoleFailure.
 */
#include <string>

#include "console/cp437.h"
#include "console/failures.h"
#include "shell/program.h"

namespace quorble {

namespace {

// A run of one glyph; a negative length is a failure, like the console's own arguments.
std::string run(float length, int code) {
  if (length < 0) throw ConsoleFailure("negative run length");
  return std::string(static_cast<std::size_t>(length), static_cast<char>(code));
}

}  // namespace

void drawCaptionBox(Program& program) {
  Console& c = program.console;
  const GameState& s = program.state;
  const int left = static_cast<int>(s.boxLeftCol);
  const int right = static_cast<int>(s.boxRightCol);
  const int top = static_cast<int>(s.boxTopRow);
  const int bottom = static_cast<int>(s.boxBottomRow);

  c.moveCursor(top, left + 1);
  // Fills just the columns between the corners: edges at 16 and 25 give 8 glyphs, in columns 17 to
  // 24.
  c.printText(run(s.boxRightCol - s.boxLeftCol - 1, 196), noLineEnd);
  c.moveCursor(top, left);
  c.printText(character(218), noLineEnd);
  c.moveCursor(top, right);
  c.printText(character(183), noLineEnd);
  const int lastSideRow = bottom - 1;
  for (int row = top + 1; row <= lastSideRow; ++row) {
    c.moveCursor(row, left);
    c.printText(character(179), noLineEnd);
    c.moveCursor(row, right);
    c.printText(character(186), noLineEnd);
  }
  c.moveCursor(bottom, left);
  c.printText(character(212), noLineEnd);
  c.moveCursor(bottom, left + 1);
  c.printText(run(s.boxRightCol - s.boxLeftCol - 1, 205), noLineEnd);
  c.moveCursor(bottom, right);
  c.printText(character(188), noLineEnd);
}

}  // namespace quorble
