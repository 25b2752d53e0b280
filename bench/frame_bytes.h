#pragma once

// Rally frames taken from the bytes the game wrote to its terminal: a frame runs from one ball
// draw (glyph U+25A0) to the next. The screens at those moments come from replaying the bytes
// through libvterm, and give the cells each frame changed, from which the references are made.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "console/cp437.h"  // appendUtf8

struct VTermScreen;

namespace quorble::bench {

inline constexpr char kBallUtf8[] = "\xE2\x96\xA0";

// A terminal cell as seen: glyph (a blank for an empty cell) and colours as terminal colour
// numbers 0-15, -1 for the terminal's default.
struct SeenCell {
  char32_t glyph = U' ';
  int fg = -1;
  int bg = -1;
};

// Cells a viewer cannot tell apart: a blank's foreground does not show.
bool looksAlike(const SeenCell& a, const SeenCell& b);

struct CellChange {
  int row = 0;  // 1-based
  int column = 0;
  SeenCell cell;
};

using SeenScreen = std::array<SeenCell, 25 * 80>;

// What a libvterm screen of 25 x 80 shows.
void readScreen(VTermScreen* screen, SeenScreen& into);

struct FrameSeries {
  std::size_t start = 0;  // where in the output the frames begin
  SeenScreen first{};     // the screen there
  // The terminal's cursor (1-based) and pen colours then.
  int cursorRow = 0;
  int cursorColumn = 0;
  int penFg = -1;
  int penBg = -1;
  std::vector<std::vector<CellChange>> frames;  // what each following frame changed
  std::vector<std::size_t> programBytes;        // bytes the game wrote for each of them
  std::size_t totalProgramBytes() const;
  std::size_t totalChangedCells() const;
};

// Offsets just past each ball glyph in output[from, to).
std::vector<std::size_t> ballDrawEnds(const std::string& output, std::size_t from, std::size_t to);

// The frames between consecutive ball draws of output[from, to), from the second ball draw on
// (the first comes with the court drawing); the whole output before is replayed too, so the
// screens are those the terminal showed.
FrameSeries framesOf(const std::string& output, std::size_t from, std::size_t to);

// The fewest bytes that show the frames' changes, one string a frame: each changed cell reached
// by the shortest cursor move (absolute, relative, tab, line feed, reverse index, or by
// writing the unchanged cells between), colours set only when they change, the glyphs in
// UTF-8; each frame's runs of changed cells tried in every order (up to six runs; more keep
// the screen's order), and of all those the cheapest way through the whole series, each frame
// starting where the one before left the cursor and colours.
std::vector<std::string> leastEncoding(const FrameSeries& series);

// Whether those bytes, written frame by frame after output[0, series.start), show each frame's
// screen (libvterm as the terminal).
bool showsFrames(const std::string& output, const FrameSeries& series,
                 const std::vector<std::string>& frameBytes);

// The series as text for the ncurses replay: "S" and the first screen's cells, then "F" and
// the changes of each frame, one cell a line: row column glyph fg bg.
std::string replayScript(const FrameSeries& series);

}  // namespace quorble::bench
