/*
 * Keeps a grid of character cells and a cursor, and turns printed text into changes of both.
 * Printing goes code by code: a written cell takes the current colours, then the cursor steps
 * right, and a step past the width ends the line, which scrolls at the bottom. Changes to cells or
 * cursor must be followed by changed(), or a viewer comparing revisions misses them. Rows and
 * columns count from 1, the array from 0.
 */
#include "console/text_screen.h"

#include <string>

#include "console/failures.h"
#include "console/number_text.h"

namespace quorble {

namespace {

// Callers check every argument before they store any, so a refused call leaves the screen as it
// was.
void require(bool condition, const char* what) {
  if (!condition) throw ConsoleFailure(what);
}

}  // namespace

TextScreen::TextScreen() {
  reset();
}

void TextScreen::reset() {
  width_ = 80;
  foreground_ = 7;
  background_ = 0;
  border_ = 0;
  for (int row = 1; row <= rows; ++row) fillRow(row, Cell{});
  cursorRow_ = 1;
  cursorColumn_ = 1;
  cursorVisible_ = true;
  keyLineVisible_ = false;
  textScreenSelected_ = false;
  changed();
}

// Foreground 16 to 31 is colour 0 to 15 blinking: 20 gives 4 with blink. Only three bits of the
// background reach the cell, so 9 becomes 1.
Cell TextScreen::blankCell() const {
  return Cell{32, static_cast<std::uint8_t>(foreground_ & 15),
              static_cast<std::uint8_t>(background_ & 7), foreground_ >= 16};
}

void TextScreen::fillRow(int row, Cell blank) {
  cells_[row - 1].fill(blank);
}

void TextScreen::selectTextScreen() {
  if (textScreenSelected_) return;
  // The first call switches the display into the text mode, which resets it.
  const bool keyLine = keyLineVisible_;
  reset();
  keyLineVisible_ = keyLine;
  textScreenSelected_ = true;
}

void TextScreen::setTextMode(int columns) {
  require(columns == 40 || columns == 80, "text mode width");
  if (columns == width_) return;
  width_ = columns;
  for (int row = 1; row < rows; ++row) fillRow(row, Cell{});
  fillRow(rows, blankCell());
  cursorRow_ = 1;
  cursorColumn_ = 1;
  cursorVisible_ = true;
  changed();
}

void TextScreen::clearScreen() {
  const Cell blank = blankCell();
  for (int row = 1; row <= rows; ++row) fillRow(row, blank);
  cursorRow_ = 1;
  cursorColumn_ = 1;
  changed();
}

void TextScreen::setColours(int foreground, std::optional<int> background,
                            std::optional<int> border) {
  require(foreground >= 0 && foreground <= 31, "foreground colour");
  require(!background || (*background >= 0 && *background <= 15), "background colour");
  require(!border || (*border >= 0 && *border <= 15), "border colour");
  foreground_ = foreground;
  if (background) background_ = *background;
  // New text colours touch only cells filled later; the border belongs to no cell, so it alone
  // counts as a change here.
  if (border) {
    border_ = *border;
    changed();
  }
}

void TextScreen::moveCursor(std::optional<int> row, std::optional<int> column,
                            std::optional<bool> cursorVisible) {
  const int lastRow = keyLineVisible_ ? rows - 1 : rows;
  require(!row || (*row >= 1 && *row <= lastRow), "cursor row");
  require(!column || (*column >= 1 && *column <= width_), "cursor column");
  if (row) cursorRow_ = *row;
  if (column) cursorColumn_ = *column;
  if (cursorVisible) cursorVisible_ = *cursorVisible;
  changed();
}

// From row 24 or 25 the text scrolls and the cursor lands on row 24. Rows are copied from the top
// down, so each is read before it is overwritten.
void TextScreen::lineEnd() {
  if (cursorRow_ >= rows - 1) {
    // Rows 2 to 24 move up; row 25 never scrolls.
    for (int row = 1; row < rows - 1; ++row) cells_[row - 1] = cells_[row];
    fillRow(rows - 1, blankCell());
    cursorRow_ = rows - 1;
  } else {
    ++cursorRow_;
  }
  cursorColumn_ = 1;
  changed();
}

void TextScreen::cursorRight() {
  if (++cursorColumn_ > width_) lineEnd();
}

void TextScreen::writeCode(std::uint8_t code) {
  Cell cell = blankCell();
  cell.code = code;
  cells_[cursorRow_ - 1][cursorColumn_ - 1] = cell;
  changed();
  cursorRight();
}

void TextScreen::printText(std::string_view text, bool lineEndAfter) {
  // With 80 columns and the cursor at 75 there is room for 6: a text of 7 starts on the next line.
  // From column 1 it wraps where the row ends. Control codes count in the size too.
  const int room = width_ - cursorColumn_ + 1;
  if (static_cast<int>(text.size()) > room && cursorColumn_ != 1) lineEnd();
  for (unsigned char code : text) {
    switch (code) {
      case 7:
        if (onBell) onBell();
        break;
      case 9:
        // Writes at least one blank, then stops at column 9, 17 and so on; a wrap to column 1 ends
        // it too.
        do {
          writeCode(32);
        } while ((cursorColumn_ - 1) % 8 != 0);
        break;
      case 10:
      case 13:
        lineEnd();
        break;
      case 12:
        clearScreen();
        break;
      case 28:
        cursorRight();
        // cursorRight() reports a change only when it wraps.
        changed();
        break;
      case 29:
        if (cursorColumn_ > 1) {
          --cursorColumn_;
        } else if (cursorRow_ > 1) {
          --cursorRow_;
          cursorColumn_ = width_;
        }
        changed();
        break;
      default:
        writeCode(code);
    }
  }
  if (lineEndAfter) lineEnd();
}

void TextScreen::printNumber(float value, bool lineEndAfter) {
  printText(numberText(value) + " ", lineEndAfter);
}

void TextScreen::setKeyLine(bool visible) {
  if (visible == keyLineVisible_) return;
  keyLineVisible_ = visible;
  if (visible) {
    // Function-key labels, as the PC shows them: number and a short word.
    static const std::string labels =
        "1      2      3      4      5      6      7      8      9      10     ";
    fillRow(rows, blankCell());
    for (int column = 1; column <= width_ && column <= static_cast<int>(labels.size()); ++column) {
      cells_[rows - 1][column - 1].code = static_cast<std::uint8_t>(labels[column - 1]);
    }
    // The cursor must leave row 25, which moveCursor() refuses while the labels show.
    if (cursorRow_ == rows) cursorRow_ = rows - 1;
  } else {
    Cell empty = blankCell();
    empty.code = 0;
    fillRow(rows, empty);
  }
  changed();
}

std::string TextScreen::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= width_; ++column) {
    text += static_cast<char>(cells_[row - 1][column - 1].code);
  }
  return text;
}

}  // namespace quorble
