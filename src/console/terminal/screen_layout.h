#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/pointer_place.h"
#include "console/text_screen.h"

namespace quorble {

// One cell of the terminal as the presenter writes it.
struct TerminalCell {
  char32_t glyph = U' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;

  friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// Two cells look alike when a viewer cannot tell them apart: blanks differ only by background.
inline bool looksAlike(const TerminalCell& a, const TerminalCell& b) {
  if (a.glyph != b.glyph || a.background != b.background) return false;
  return a.glyph == U' ' || a.foreground == b.foreground;
}

// The program's screen as 25 rows of 80 terminal cells, with the cursor in terminal columns.
struct TerminalFrame {
  static constexpr int rows = TextScreen::rows;
  static constexpr int columns = 80;

  std::array<std::array<TerminalCell, columns>, rows> cells{};
  int cursorRow = 1;     // 1-based within the frame
  int cursorColumn = 1;  // 1-based terminal column within the frame
  bool cursorVisible = true;
};

// How wide the terminal draws the characters of ambiguous East Asian width (the box and block
// glyphs, the square): one cell, or two as terminals set up for Chinese, Japanese or Korean do.
enum class AmbiguousWidth { narrow, wide };

// What a glyph of the game is drawn as where the terminal draws ambiguous-width characters
// two cells wide: an ASCII character or one of fixed narrow width, so that every glyph still
// takes one cell. Other glyphs stay as they are.
char32_t narrowSubstitute(char32_t glyph);

// An 80-column screen takes one terminal cell per cell. A 40-column screen fills the same 80
// terminal columns: cell c takes columns 2c-1 and 2c, the glyph in the first, and the second
// either blank or the continuation of a glyph with a rightward stroke, so that lines and
// blocks stay unbroken. On a terminal that draws ambiguous-width glyphs wide, every glyph is
// its narrow substitute.
TerminalFrame layoutScreen(const TextScreen& screen, AmbiguousWidth width = AmbiguousWidth::narrow);

// Where the frame's top left cell stands on a terminal of rows x columns (1-based): the frame
// is centred, and a terminal too small for it shows the notice instead.
struct FrameOrigin {
  int row = 1;
  int column = 1;
};
FrameOrigin frameOrigin(int rows, int columns);

// The cell of the frame under a terminal's row and column (the pointer's, as the terminal
// reports it), on a terminal of rows x columns: a place off the frame is taken to the frame's
// nearest edge.
PointerPlace frameCellAt(int rows, int columns, int row, int column);

// The right half of a doubled cell showing code: the glyph that continues it, or a blank.
char32_t continuationOf(std::uint8_t code);

// The screen's rows as plain UTF-8 lines, trailing blanks dropped; rows below the last
// written one and below the cursor's row are left out.
std::string plainScreenText(const TextScreen& screen,
                            AmbiguousWidth width = AmbiguousWidth::narrow);

}  // namespace quorble
