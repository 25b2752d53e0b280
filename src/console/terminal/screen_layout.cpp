/*
 * Turns the 25-row screen model into an 80-column frame of Unicode cells or into plain UTF-8 text,
 * and places that frame on a larger terminal. layoutScreen translates each code, doubles the cells
 * of a 40-column screen and, for a wide-drawing terminal, swaps glyphs in a last pass.
 * plainScreenText reads the same model but never doubles. Nothing is kept between calls; rows and
 * columns are 1-based, array indexes 0-based.
 */
#include "console/terminal/screen_layout.h"

#include <algorithm>

#include "console/cp437.h"

namespace quorble {

FrameOrigin frameOrigin(int rows, int columns) {
  // Spare space is halved rounding down: 30 rows by 101 columns gives row 3, column 11.
  return FrameOrigin{1 + (rows - TerminalFrame::rows) / 2,
                     1 + (columns - TerminalFrame::columns) / 2};
}

PointerPlace frameCellAt(int rows, int columns, int row, int column) {
  const FrameOrigin origin = frameOrigin(rows, columns);
  // With 100 columns the frame starts at column 11, so column 11 maps to 1, and column 5 gives -5,
  // which is clamped to 1.
  return PointerPlace{
      std::clamp(row - origin.row + 1, 1, static_cast<int>(TerminalFrame::rows)),
      std::clamp(column - origin.column + 1, 1, static_cast<int>(TerminalFrame::columns))};
}

char32_t continuationOf(std::uint8_t code) {
  switch (code) {
    case 196:  // ─
    case 218:  // ┌
      return U'\u2500';
    case 205:  // ═
    case 212:  // ╘
      return U'\u2550';
    case 219:  // █
    case 220:  // ▄
    case 223:  // ▀
      return cp437ToUnicode(code);
    default:
      return U' ';
  }
}

char32_t narrowSubstitute(char32_t glyph) {
  switch (glyph) {
    case U'│':
    case U'║':
      return U'|';
    case U'─':
      return U'-';
    case U'═':
      return U'=';
    case U'┌':
    case U'╖':
    case U'╘':
    case U'╝':
      return U'+';
    case U'█':
      return U'#';
    case U'▀':
      return U'"';
    case U'▄':
      return U',';
    case U'▌':
      return U'▐';  // the right half block is of narrow width everywhere
    case U'■':
      return U'O';
    default:
      return glyph;
  }
}

TerminalFrame layoutScreen(const TextScreen& screen, AmbiguousWidth width) {
  TerminalFrame frame;
  const bool doubled = screen.width() == 40;
  for (int row = 1; row <= TextScreen::rows; ++row) {
    auto& out = frame.cells[row - 1];
    for (int column = 1; column <= screen.width(); ++column) {
      const Cell& cell = screen.cell(row, column);
      TerminalCell shown;
      shown.glyph = cp437ToUnicode(cell.code);
      // Sixteen foregrounds but eight backgrounds: a background of 12 becomes 4.
      shown.foreground = cell.foreground & 15;
      shown.background = cell.background & 7;
      if (doubled) {
        out[2 * column - 2] = shown;
        shown.glyph = continuationOf(cell.code);
        out[2 * column - 1] = shown;
      } else {
        out[column - 1] = shown;
      }
    }
  }
  // This runs after the doubling so that continuations are substituted too: code 196 doubled ends
  // as two '-'.
  if (width == AmbiguousWidth::wide) {
    for (auto& row : frame.cells) {
      for (TerminalCell& cell : row) cell.glyph = narrowSubstitute(cell.glyph);
    }
  }
  frame.cursorRow = screen.cursorRow();
  frame.cursorColumn = doubled ? 2 * screen.cursorColumn() - 1 : screen.cursorColumn();
  frame.cursorVisible = screen.cursorVisible();
  return frame;
}

std::string plainScreenText(const TextScreen& screen, AmbiguousWidth width) {
  std::array<std::string, TextScreen::rows> lines;
  int last = 0;
  for (int row = 1; row <= TextScreen::rows; ++row) {
    std::string line;
    for (int column = 1; column <= screen.width(); ++column) {
      const char32_t glyph = cp437ToUnicode(screen.cell(row, column).code);
      appendUtf8(line, width == AmbiguousWidth::wide ? narrowSubstitute(glyph) : glyph);
    }
    // On an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
    // is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) last = row;
    lines[row - 1] = std::move(line);
  }
  // The row above the cursor is kept even when empty: the failure message ends with one.
  last = std::max(last, std::min(screen.cursorRow() - 1, TextScreen::rows));
  // With text down to row 3 and the cursor on row 6, last is 5: rows 4 and 5 come out as empty
  // lines.
  std::string text;
  for (int row = 1; row <= last; ++row) {
    text += lines[row - 1];
    text += "\r\n";
  }
  return text;
}

}  // namespace quorble
