/*
 * Drives the presenter through first frames, changes, repaints and undersized terminals, and
 * checks what a terminal shows afterwards. A test fills a TextScreen, passes it with a size to
 * Presenter::update and plays the returned bytes into a TerminalReplay, whose cells and cursor
 * expectShows compares with a layout of the same screen. The presenter remembers what it last
 * wrote, so the order of update calls matters: a later update returns only the difference, which
 * is right only on a terminal that has played the earlier bytes.
 */
#include "console/terminal/presenter.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "console/terminal/screen_layout.h"
#include "terminal_replay.h"

namespace quorble {
namespace {

using testing::TerminalReplay;

// What a cell's colours should come out as on the replay, by an independent table.
std::string expectedForeground(int pc, ColourMode mode) {
  // Indexed by PC colour, where bit 0 is blue and bit 2 is red; the terminal's codes have these
  // two the other way round. So PC colour 1, blue, is 34 and PC colour 4, red, is 31.
  static constexpr std::array<int, 16> ansi = {30, 34, 32, 36, 31, 35, 33, 37,
                                               90, 94, 92, 96, 91, 95, 93, 97};
  static constexpr std::array<const char*, 16> rgb = {
      "0,0,0",     "0,0,170",     "0,170,0",    "0,170,170",  "170,0,0",   "170,0,170",
      "170,85,0",  "170,170,170", "85,85,85",   "85,85,255",  "85,255,85", "85,255,255",
      "255,85,85", "255,85,255",  "255,255,85", "255,255,255"};
  return mode == ColourMode::truecolor ? rgb[pc] : std::to_string(ansi[pc]);
}
// With 16 colours the last digit of the foreground code picks the background: 1 gives "34" and so
// 44. A bright colour keeps only that digit, so 9 gives "94" and also 44, the same as its dark
// counterpart.
std::string expectedBackground(int pc, ColourMode mode) {
  return mode == ColourMode::truecolor
             ? expectedForeground(pc, mode)
             : std::to_string(40 + (expectedForeground(pc, mode)[1] - '0'));
}

// The replayed terminal shows the screen centred, with its colours and its cursor.
void expectShows(const TerminalReplay& terminal, const TextScreen& screen, TerminalSize size,
                 ColourMode mode, AmbiguousWidth width = AmbiguousWidth::narrow) {
  // Glyphs, colour numbers and cursor come from the layout itself; only the placing and the colour
  // codes are worked out independently here.
  const TerminalFrame frame = layoutScreen(screen, width);
  // Replay coordinates count from 1, and the division rounds down, so an odd spare row or column
  // goes below or to the right. 30 rows and 100 columns give top 3 and left 11; 26 by 81 gives 1
  // and 1.
  const int top = 1 + (size.rows - 25) / 2;
  const int left = 1 + (size.columns - 80) / 2;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const TerminalCell& want = frame.cells[r][c];
      const TerminalReplay::Cell& got = terminal.at(top + r, left + c);
      // A failed ASSERT leaves this helper at the first wrong cell, but the calling test carries
      // on after it.
      ASSERT_EQ(got.glyph, want.glyph) << "row " << r + 1 << " column " << c + 1;
      ASSERT_EQ(got.background, expectedBackground(want.background, mode))
          << "row " << r + 1 << " column " << c + 1;
      // A blank shows no foreground, and the presenter may leave the previous one set while
      // writing blanks, so only visible glyphs have theirs compared.
      if (want.glyph != U' ') {
        ASSERT_EQ(got.foreground, expectedForeground(want.foreground, mode))
            << "row " << r + 1 << " column " << c + 1;
      }
    }
  }
  EXPECT_EQ(terminal.cursorVisible(), screen.cursorVisible());
  if (screen.cursorVisible()) {
    // The frame's cursor counts from 1 as top does, hence the subtraction: frame row 1 on a
    // terminal with top 3 is row 3.
    EXPECT_EQ(terminal.cursorRow(), top + frame.cursorRow - 1);
    EXPECT_EQ(terminal.cursorColumn(), left + frame.cursorColumn - 1);
  }
}

// A negative colour keeps the colours set by the call before, so a case that prints twice need
// name its colour only once.
void print(TextScreen& screen, int row, int column, const std::string& text, int colour = -1) {
  if (colour >= 0) screen.setColours(colour);
  screen.moveCursor(row, column);
  screen.printText(text, noLineEnd);
}

// A screen using colours, glyphs, the last column and the last row.
TextScreen busyScreen() {
  TextScreen screen;
  screen.setColours(13, 0, 0);
  print(screen, 7, 14, "\xdc\xdb\xdf\xdf\xdf\xdb\xdc");
  print(screen, 13, 27, "A -- TENNIS for TWO PLAYERS", 14);
  // Three glyphs from column 78 end exactly in column 80, where a terminal's cursor does not
  // simply move one column on.
  print(screen, 1, 78, "\xba\xcd\xba", 3);
  print(screen, 25, 1, "\xfe bottom row", 11);
  screen.setColours(7, 0);
  // With the cursor hidden, expectShows checks that it stays hidden and leaves its position out.
  screen.moveCursor(20, 24, false);
  return screen;
}

struct FirstFrameCase {
  const char* name;
  TerminalSize size;
  ColourMode mode;
};
// googletest finds this by argument-dependent lookup and prints the name of a failing case instead
// of the struct's bytes, so it has to stay in the namespace of its type.
void PrintTo(const FirstFrameCase& c, std::ostream* out) {
  *out << c.name;
}

class FirstFrame : public ::testing::TestWithParam<FirstFrameCase> {};

TEST_P(FirstFrame, ShowsTheScreenCentredWithItsColours) {
  const FirstFrameCase& c = GetParam();
  TextScreen screen = busyScreen();
  Presenter presenter(c.mode);
  TerminalReplay terminal(c.size.rows, c.size.columns);
  terminal.play(presenter.update(screen, c.size));
  expectShows(terminal, screen, c.size, c.mode);
  // The surround is cleared in black, like the PC's border.
  if (c.size.rows > 25) {
    // At 30 by 100 this corner lies outside the screen, which starts at row 3, column 11. At 26 by
    // 81 it is the screen's own first cell, which busyScreen leaves blank on black.
    EXPECT_EQ(terminal.at(1, 1).glyph, U' ');
    EXPECT_EQ(terminal.at(1, 1).background, expectedBackground(0, c.mode));
  }
  // Nothing changed, nothing written.
  EXPECT_TRUE(presenter.current(screen, c.size));
  EXPECT_EQ(presenter.update(screen, c.size), "");
}

// The lambda makes each case's name the suffix of its test, so the names must differ and consist
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, FirstFrame,
                         ::testing::Values(FirstFrameCase{"exact", {25, 80}, ColourMode::ansi16},
                                           FirstFrameCase{"larger", {30, 100}, ColourMode::ansi16},
                                           FirstFrameCase{"odd", {26, 81}, ColourMode::truecolor},
                                           FirstFrameCase{
                                               "truecolor", {25, 80}, ColourMode::truecolor}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Presenter, CentresTheScreenAtTheDocumentedCorner) {
  TextScreen screen;
  print(screen, 1, 1, "Q");
  Presenter presenter(ColourMode::ansi16);
  TerminalReplay terminal(31, 91);
  terminal.play(presenter.update(screen, {31, 91}));
  // Row 4, column 6: of the 11 spare columns 5 go to the left and 6 to the right.
  EXPECT_EQ(terminal.at(1 + (31 - 25) / 2, 1 + (91 - 80) / 2).glyph, U'Q');
}

// Each case draws a first frame, changes the screen and expects exactly these bytes.
struct ChangeCase {
  const char* name;
  // Drawn as part of the first frame; left empty where that frame is a blank screen.
  std::function<void(TextScreen&)> before;
  std::function<void(TextScreen&)> change;
  std::string bytes;
};
void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.name;
}

class Changes : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(Changes, WriteOnlyTheDifferenceWithFewestMoves) {
  const ChangeCase& c = GetParam();
  TextScreen screen;
  // A visible cursor would add its own hiding, moving and showing to the expected bytes, so cases
  // begin without one unless their before step shows it.
  screen.moveCursor({}, {}, false);
  // Calling an empty std::function throws, hence the test.
  if (c.before) c.before(screen);
  Presenter presenter(ColourMode::ansi16);
  TerminalReplay terminal(25, 80);
  terminal.play(presenter.update(screen, {25, 80}));
  c.change(screen);
  const std::string bytes = presenter.update(screen, {25, 80});
  EXPECT_EQ(bytes, c.bytes);
  // This replay has already played the first frame, so the bytes are judged together with the
  // cursor, colours and untouched cells that frame left behind.
  terminal.play(bytes);
  expectShows(terminal, screen, {25, 80}, ColourMode::ansi16);
}

// Used as a before step, so that the first frame already shows the cursor. When X is then printed
// at column 10, the screen's cursor and the terminal's both end at column 11, and showing it again
// needs no move.
auto showCursor = [](TextScreen& s) { s.moveCursor({}, {}, true); };

// The expected bytes build on the state after the first frame: the background is black already and
// is not sent again, while a foreground is sent before the first visible glyph.
INSTANTIATE_TEST_SUITE_P(
    Cases, Changes,
    ::testing::Values(
        ChangeCase{
            "OneCell", {}, [](TextScreen& s) { print(s, 5, 10, "X"); }, "\x1b[5;10H\x1b[37mX"},
        ChangeCase{"ColourRuns",
                   {},
                   [](TextScreen& s) {
                     print(s, 3, 5, "ab", 14);
                     // Column 7 is where the terminal's cursor stands after "ab", so only the
                     // colour changes between the runs: 14 is sent as 93 and 3 as 36.
                     print(s, 3, 7, "cd", 3);
                   },
                   "\x1b[3;5H\x1b[93mab\x1b[36mcd"},
        ChangeCase{"ShortGapRewritten",
                   {},
                   [](TextScreen& s) {
                     print(s, 5, 10, "X");
                     // The blank in column 11 is written again because one space is shorter than
                     // the three bytes of a move to the right.
                     print(s, 5, 12, "Y");
                   },
                   "\x1b[5;10H\x1b[37mX Y"},
        ChangeCase{"LongGapSkipped",
                   {},
                   [](TextScreen& s) {
                     print(s, 5, 10, "X");
                     // After X the cursor is in column 11, so Y is 9 columns on: the move takes
                     // four bytes where spaces would take nine.
                     print(s, 5, 20, "Y");
                   },
                   "\x1b[5;10H\x1b[37mX\x1b[9CY"},
        ChangeCase{"GapInOtherColourSkipped", [](TextScreen& s) { print(s, 5, 11, "#", 14); },
                   [](TextScreen& s) {
                     print(s, 5, 10, "X", 7);
                     // Column 11 holds a # in colour 14. Writing it again would need two colour
                     // changes around it, so the three-byte move wins here although the gap is a
                     // single cell.
                     print(s, 5, 12, "Y");
                   },
                   "\x1b[5;10H\x1b[37mX\x1b[CY"},
        ChangeCase{"RowBelowByRelativeMoves",
                   {},
                   [](TextScreen& s) {
                     print(s, 5, 10, "X");
                     // From row 5, column 11, one down and one left take six bytes; the absolute
                     // address of row 6, column 10 takes seven.
                     print(s, 6, 10, "Y");
                   },
                   "\x1b[5;10H\x1b[37mX\x1b[B\x1b[DY"},
        ChangeCase{"NoTrustInTheCursorAfterTheLastColumn",
                   {},
                   [](TextScreen& s) {
                     print(s, 5, 80, "X");
                     // A glyph in column 80 can leave the cursor there with the wrap still
                     // pending, so the next position is given absolutely. Column 1 is the default
                     // and is left out of the sequence.
                     print(s, 6, 1, "Y");
                   },
                   "\x1b[5;80H\x1b[37mX\x1b[6HY"},
        ChangeCase{"ErasingNeedsNoForeground", [](TextScreen& s) { print(s, 5, 10, "X"); },
                   [](TextScreen& s) { print(s, 5, 10, std::string(1, '\0'), 14); }, "\x1b[5;10H "},
        ChangeCase{"VisibleCursorHiddenWhileWriting", showCursor,
                   [](TextScreen& s) { print(s, 5, 10, "X"); },
                   "\x1b[?25l\x1b[5;10H\x1b[37mX\x1b[?25h"},
        ChangeCase{"CursorMoveOnly", showCursor, [](TextScreen& s) { s.moveCursor(3, 4); },
                   "\x1b[3;4H"},
        ChangeCase{"CursorHideOnly", showCursor, [](TextScreen& s) { s.moveCursor({}, {}, false); },
                   "\x1b[?25l"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Presenter, FortyColumnsDoubleEachCellAndContinueStrokes) {
  TextScreen screen;
  screen.setTextMode(40);
  // Ten codes fill 20 terminal columns. The second half repeats a stroke or block that reaches the
  // right edge of its cell and is blank otherwise, so \xda becomes a corner and a line, and \xb3 a
  // line and a blank.
  print(screen, 2, 1, "A\xc4\xcd\xda\xd4\xdb\xdc\xdf\xb3\xdd", 6);
  print(screen, 3, 40, "Z", 15);
  screen.moveCursor(3, 40);
  Presenter presenter(ColourMode::ansi16);
  TerminalReplay terminal(25, 80);
  terminal.play(presenter.update(screen, {25, 80}));
  expectShows(terminal, screen, {25, 80}, ColourMode::ansi16);
  EXPECT_EQ(terminal.text(2, 1, 20), "A ──══┌─╘═██▄▄▀▀│ ▌ ");
  // Cell 40 covers terminal columns 79 and 80.
  EXPECT_EQ(terminal.text(3, 79, 2), "Z ");
  // The cursor stands on the glyph half of its cell.
  EXPECT_EQ(terminal.cursorColumn(), 2 * 40 - 1);

  // Cell 3 covers columns 2 * 3 - 1 = 5 and 6.
  print(screen, 2, 3, "\xc4", 6);  // ═ becomes ─: both halves change
  const std::string bytes = presenter.update(screen, {25, 80});
  terminal.play(bytes);
  EXPECT_EQ(terminal.text(2, 5, 2), "──");
  expectShows(terminal, screen, {25, 80}, ColourMode::ansi16);
}

TEST(Presenter, InvalidateRepaintsTheWholeTerminal) {
  TextScreen screen = busyScreen();
  Presenter presenter(ColourMode::ansi16);
  TerminalReplay first(25, 80);
  first.play(presenter.update(screen, {25, 80}));
  // Ctrl+L or a continue after a stop: the terminal's contents are unknown.
  presenter.invalidate();
  EXPECT_FALSE(presenter.current(screen, {25, 80}));
  TerminalReplay garbled(25, 80);
  // The 15 bytes compared below are three sequences of 6, 5 and 4 bytes. The hiding is sent
  // although this cursor was hidden before, since after invalidate the old state no longer counts.
  // The replay that plays them is new, so a cell left out would show.
  const std::string bytes = presenter.update(screen, {25, 80});
  // Cursor out of the way, the terminal cleared in black, then every cell.
  EXPECT_EQ(bytes.substr(0, 15), "\x1b[?25l\x1b[40m\x1b[2J");
  garbled.play(bytes);
  expectShows(garbled, screen, {25, 80}, ColourMode::ansi16);
}

TEST(Presenter, AWideTerminalGetsNarrowSubstitutesInTheSamePlacesAllOfThemAnew) {
  TextScreen screen = busyScreen();  // banner blocks, a line and its corners, the square
  print(screen, 9, 3, "\xda\xc4\xb7\xb3\xba\xd4\xcd\xbc\xdd\xde", 6);
  Presenter presenter(ColourMode::ansi16);
  TerminalReplay terminal(25, 80);
  terminal.play(presenter.update(screen, {25, 80}));
  EXPECT_EQ(terminal.text(9, 3, 10), "┌─╖│║╘═╝▌▐");

  // The terminal turns out to draw those glyphs wide: everything is drawn again.
  presenter.setAmbiguousWidth(AmbiguousWidth::wide);
  // Screen and size are the same as before; the change of width alone makes the frame out of date.
  EXPECT_FALSE(presenter.current(screen, {25, 80}));
  const std::string bytes = presenter.update(screen, {25, 80});
  EXPECT_EQ(bytes.substr(0, 15), "\x1b[?25l\x1b[40m\x1b[2J");
  terminal.play(bytes);
  expectShows(terminal, screen, {25, 80}, ColourMode::ansi16, AmbiguousWidth::wide);
  EXPECT_EQ(terminal.text(7, 14, 7), ",#\"\"\"#,");
  // Both half blocks come out as the right one: in Unicode's width table the left half is
  // ambiguous, the right half is not.
  EXPECT_EQ(terminal.text(9, 3, 10), "+-+||+=+▐▐");
  EXPECT_EQ(terminal.text(1, 78, 3), "|=|");
  EXPECT_EQ(terminal.text(25, 1, 3), "O b");
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const char32_t glyph = terminal.at(row, column).glyph;
      EXPECT_TRUE(glyph < 0x80 || glyph == U'▐') << row << "," << column;
    }
  }
  EXPECT_TRUE(presenter.current(screen, {25, 80}));

  // In 40 columns the second halves of the cells follow their glyphs.
  screen.setTextMode(40);
  // The width setting outlasts the change of text mode, so the second halves are made from the
  // substitutes: \xc4 gives two hyphens, \xda a plus and a hyphen, \xfe an O and a blank.
  print(screen, 2, 1, "\xc4\xcd\xda\xdb\xdc\xdf\xfe", 6);
  terminal.play(presenter.update(screen, {25, 80}));
  EXPECT_EQ(terminal.text(2, 1, 14), "--==+-##,,\"\"O ");
}

TEST(Presenter, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  TextScreen screen = busyScreen();
  Presenter presenter(ColourMode::ansi16);

  TerminalReplay small(24, 80);
  const std::string notice = presenter.update(screen, {24, 80});
  // The texts are 27 and 17 characters long: (80 - 27) / 2 + 1 is column 27 and (80 - 17) / 2 + 1
  // is column 32. Two lines in 24 rows start in row 12.
  EXPECT_EQ(notice,
            "\x1b[0m\x1b[2J\x1b[?25l\x1b[12;27HPlease enlarge the terminal"
            "\x1b[13;32Hto at least 80x25");
  small.play(notice);
  EXPECT_EQ(small.text(12, 27, 27), "Please enlarge the terminal");
  EXPECT_EQ(small.text(13, 32, 17), "to at least 80x25");
  EXPECT_EQ(small.at(12, 26).glyph, U' ');
  // The reset at the start of the notice leaves it in the terminal's own colours, not the
  // screen's.
  EXPECT_EQ(small.at(12, 27).foreground, "default");
  EXPECT_FALSE(small.cursorVisible());
  // The game goes on; nothing more is written while the terminal stays as small.
  print(screen, 5, 5, "moving on");
  // While the notice stands, only a new size causes output, so the changed cells wait for the next
  // full frame.
  EXPECT_EQ(presenter.update(screen, {24, 80}), "");

  // Smaller still: the notice is centred again, cut to the width.
  TerminalReplay tiny(1, 10);
  tiny.play(presenter.update(screen, {1, 10}));
  EXPECT_EQ(tiny.text(1, 1, 10), "Please enl");

  // Large enough: the whole screen is back.
  TerminalReplay large(25, 80);
  // The new replay has seen neither notice nor screen, so this update must bring everything,
  // including the text printed in the meantime.
  large.play(presenter.update(screen, {25, 80}));
  expectShows(large, screen, {25, 80}, ColourMode::ansi16);
}

TEST(Presenter, SizeChangeRepaintsCentredAnew) {
  TextScreen screen = busyScreen();
  Presenter presenter(ColourMode::truecolor);
  TerminalReplay before(25, 80);
  before.play(presenter.update(screen, {25, 80}));
  TerminalReplay after(40, 120);
  // 15 spare rows and 40 spare columns move the corner to row 8, column 21, so no cell of the
  // earlier frame is still in its place.
  after.play(presenter.update(screen, {40, 120}));
  expectShows(after, screen, {40, 120}, ColourMode::truecolor);
}

}  // namespace
}  // namespace quorble
