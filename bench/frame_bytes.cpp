/*
 * Cuts a game's terminal output into rally frames, each ending with a drawn ball, and finds the
 * fewest bytes this encoder needs to show the same frames. framesOf plays the output into a
 * libvterm terminal and notes which cells changed; leastEncoding searches cursor moves, colour
 * changes and drawing orders over the whole series; showsFrames plays its result back to check it.
 * replayScript writes the same series as text. Screens are arrays row by row from 0, while changes
 * and the pen count rows and columns from 1.
 */
#include "frame_bytes.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>

namespace quorble::bench {

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
// Equal to no colour colourOf returns, so the first comparison with a cell's colour always asks
// for it to be set.
constexpr int kUnknown = -99;

// libvterm gives 0 for a cell never written, which looks the same as a space.
bool blank(char32_t glyph) {
  return glyph == U' ' || glyph == 0;
}

int colourOf(VTermScreen* screen, VTermColor colour, bool foreground) {
  // Tested before the kind of colour, because a default colour in libvterm is also marked as
  // indexed or RGB.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  vterm_screen_convert_color_to_rgb(screen, &colour);
  // Outside the 16 colours: kept distinct, never equal to a terminal colour number.
  return 256 + (colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue);
}

struct VTermDeleter {
  void operator()(VTerm* vt) const { vterm_free(vt); }
};

}  // namespace

// Writes every cell, so the caller can reuse a screen without clearing it.
void readScreen(VTermScreen* screen, SeenScreen& into) {
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      SeenCell& seen = into[r * kColumns + c];
      seen.glyph = blank(cell.chars[0]) ? U' ' : cell.chars[0];
      seen.fg = colourOf(screen, cell.fg, true);
      seen.bg = colourOf(screen, cell.bg, false);
    }
  }
}

namespace {

// The terminal's answers to queries in the output have nowhere to go and are dropped.
void ignoreOutput(const char*, std::size_t, void*) {}

using Terminal = std::unique_ptr<VTerm, VTermDeleter>;

// An 80x25 terminal, as the game's pty has, with its alternate screen.
Terminal newTerminal() {
  Terminal vt(vterm_new(kRows, kColumns));
  vterm_set_utf8(vt.get(), 1);
  vterm_output_set_callback(vt.get(), &ignoreOutput, nullptr);
  VTermScreen* screen = vterm_obtain_screen(vt.get());
  vterm_screen_enable_altscreen(screen, 1);
  // libvterm wants a reset before the first input, to bring the screen to a defined state.
  vterm_screen_reset(screen, 1);
  return vt;
}

// The terminal's controls, as xterm and its kin take them; a parameter of 1 is left out.
std::string csi(int n, char final) {
  std::string out = "\x1b[";
  if (n > 1) out += std::to_string(n);
  out += final;
  return out;
}

std::string times(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// On a tie the earlier candidate stays.
void keepShorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

// The column a tab reaches: the next of the stops every 8 columns from 9, else the edge.
int tabStopAfter(int column) {
  // From column 1 or 8 this gives 9, from 9 it gives 17, and from 73 the stop at 81 is cut to the
  // edge at 80.
  return std::min(kColumns, (column + 7) / 8 * 8 + 1);
}

// Tries a relative move, an absolute column, backspaces, a return with a move right, and tabs.
// From 10 to 9 a backspace takes 1 byte where ESC [ D takes 3.
std::string horizontalMove(int from, int to) {
  if (from == to) return {};
  std::string best = csi(std::abs(to - from), to > from ? 'C' : 'D');
  keepShorter(best, csi(to, 'G'));
  if (to < from) keepShorter(best, times("\b", from - to));
  std::string home = "\r";
  if (to > 1) home += csi(to - 1, 'C');
  keepShorter(best, std::move(home));
  int tabs = 0;
  int at = from;
  // Tabs count only if they land exactly on the target: 1 to 17 is two tabs, while 1 to 12
  // overshoots to 17 and is dropped. For a move to the left the loop never runs and the test after
  // it fails.
  while (at < to) {
    at = tabStopAfter(at);
    ++tabs;
  }
  if (at == to) keepShorter(best, times("\t", tabs));
  return best;
}

// The output is raw (no newline translation): LF is a plain line down, ESC M one up.
std::string verticalMove(int from, int to) {
  if (from == to) return {};
  std::string best = csi(std::abs(to - from), to > from ? 'B' : 'A');
  keepShorter(best, csi(to, 'd'));
  // A line feed costs one byte a row and ESC M two. The target is on the screen, so neither goes
  // past the edge and scrolls.
  keepShorter(best, to > from ? times("\n", to - from) : times("\x1bM", from - to));
  return best;
}

// A parameter left out means 1: the top left is ESC [ H, row 5 column 1 is ESC [ 5 H, and row 1
// column 7 is ESC [ ; 7 H.
std::string absolutePosition(int row, int column) {
  std::string out = "\x1b[";
  if (row > 1) out += std::to_string(row);
  if (column > 1) {
    out += ';';
    out += std::to_string(column);
  }
  out += 'H';
  return out;
}

// SGR parameters: 30-37 / 40-47, 90-97 / 100-107, 39 / 49 for the defaults, 38;2 / 48;2 for
// anything else.
std::string colourParameter(int colour, bool foreground) {
  const char ground = foreground ? '3' : '4';
  std::string out;
  if (colour < 0) {
    out += ground;
    out += '9';
  } else if (colour < 8) {
    out += ground;
    out += static_cast<char>('0' + colour);
  } else if (colour < 16) {
    // Colour 12 becomes 94 as foreground and 104 as background.
    out += foreground ? "9" : "10";
    out += static_cast<char>('0' + colour - 8);
  } else {
    // Undoes the packing of colourOf: 256 + 65536 is red 1, green 0, blue 0, written 38;2;1;0;0
    // for a foreground.
    const int rgb = colour - 256;
    out += ground;
    out += "8;2";
    for (int shift : {16, 8, 0}) {
      out += ';';
      out += std::to_string(rgb >> shift & 255);
    }
  }
  return out;
}

// The least encoder's view of the terminal: cursor and colours, carried from frame to frame.
struct Pen {
  int row = 0;  // 0: not known
  int column = 0;
  int fg = kUnknown;
  int bg = kUnknown;
};

// Cells drawn so far in the frame being encoded, over the screen as the frame found it.
class FrameCanvas {
 public:
  explicit FrameCanvas(const SeenScreen& shown) : shown_(shown) {}
  const SeenCell& at(int row, int column) const {
    // Newest first, so the last drawing of a cell counts.
    for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it) {
      if (it->row == row && it->column == column) return it->cell;
    }
    return shown_[(row - 1) * kColumns + (column - 1)];
  }
  void draw(const CellChange& change) { drawn_.push_back(change); }

 private:
  // Held by reference: the screen must outlive the canvas and stay unchanged meanwhile.
  const SeenScreen& shown_;
  std::vector<CellChange> drawn_;
};

// A blank shows no foreground, so only its background has to match.
bool fits(const Pen& pen, const SeenCell& cell) {
  return cell.bg == pen.bg && (blank(cell.glyph) || cell.fg == pen.fg);
}

// Appends the bytes that put one changed cell on the terminal, the pen moved on.
void writeCell(std::string& out, Pen& pen, FrameCanvas& canvas, const CellChange& change) {
  // An absolute position works from any state, so it is the fallback; relative moves need a known
  // cursor.
  std::string move = absolutePosition(change.row, change.column);
  if (pen.row > 0 && pen.column > 0) {
    std::string relative = verticalMove(pen.row, change.row);
    relative += horizontalMove(pen.column, change.column);
    keepShorter(move, std::move(relative));
  }
  // Writing the cells between again can be shorter than a move over them.
  if (pen.row == change.row && pen.column > 0 && pen.column < change.column) {
    std::string through;
    bool possible = true;
    // Each cell passed over must show correctly in the pen's present colours, since it is written
    // again as it stands. One blank in between costs 1 byte against 3 for ESC [ C.
    for (int c = pen.column; c < change.column && possible; ++c) {
      const SeenCell& cell = canvas.at(pen.row, c);
      possible = fits(pen, cell);
      appendUtf8(through, cell.glyph);
    }
    if (possible) keepShorter(move, through);
  }
  out += move;

  const SeenCell& cell = change.cell;
  // A blank never asks for a foreground, so the pen keeps its old one for the next glyph.
  const bool setFg = !blank(cell.glyph) && cell.fg != pen.fg;
  const bool setBg = cell.bg != pen.bg;
  if (setFg || setBg) {
    std::string parameters;
    if (setFg) parameters = colourParameter(cell.fg, true);
    if (setBg) {
      if (setFg) parameters += ';';
      parameters += colourParameter(cell.bg, false);
    }
    const bool resetFits = cell.bg == -1 && (cell.fg == -1 || blank(cell.glyph));
    if (resetFits && !parameters.empty()) {  // ESC [ m: both to the defaults
      out += "\x1b[m";
      // The reset changes the foreground too, even for a blank that did not ask for it; the pen
      // must record that or the next glyph would be drawn in the wrong colour.
      pen.fg = -1;
    } else {
      out += "\x1b[";
      out += parameters;
      out += 'm';
      if (setFg) pen.fg = cell.fg;
    }
    pen.bg = cell.bg;
  }
  appendUtf8(out, cell.glyph);
  canvas.draw(change);
  if (change.column < kColumns) {
    pen.row = change.row;
    pen.column = change.column + 1;
  } else {
    pen.row = pen.column = 0;  // terminals differ at the right edge
  }
}

using Run = std::vector<CellChange>;  // changed cells side by side on one row

// Expects the changes row by row from the left, as framesOf lists them: columns 5, 6 and 8 of a
// row make two runs.
std::vector<Run> runsOf(const std::vector<CellChange>& changes) {
  std::vector<Run> runs;
  for (const CellChange& change : changes) {
    if (!runs.empty() && runs.back().back().row == change.row &&
        runs.back().back().column + 1 == change.column) {
      runs.back().push_back(change);
    } else {
      runs.push_back({change});
    }
  }
  return runs;
}

std::string writeRuns(Pen& pen, const SeenScreen& shown, const std::vector<Run>& runs,
                      const std::vector<std::size_t>& order) {
  // A new canvas for each order, because what can be written through depends on the cells this
  // order has already drawn.
  FrameCanvas canvas(shown);
  std::string out;
  for (std::size_t i : order) {
    for (const CellChange& change : runs[i]) writeCell(out, pen, canvas, change);
  }
  return out;
}

// Runs are tried in every order up to this many; a frame with more (a whole court drawn
// again) keeps the screen's order.
constexpr std::size_t kMostRunsOrdered = 6;

struct PenOrder {
  bool operator()(const Pen& a, const Pen& b) const {
    // All four fields take part: two states that differ in one must stay separate keys, as the
    // bytes that follow depend on each.
    return std::tie(a.row, a.column, a.fg, a.bg) < std::tie(b.row, b.column, b.fg, b.bg);
  }
};

// The cheapest way to leave the terminal in one state after a frame.
struct Way {
  std::size_t total = 0;
  Pen from;           // the state the frame started from
  std::string bytes;  // the frame's own bytes
};
using Ways = std::map<Pen, Way, PenOrder>;

// Every way one frame can be written, from every way the frames before could end.
Ways encodeFrame(const SeenScreen& shown, const Ways& before,
                 const std::vector<CellChange>& changes) {
  const std::vector<Run> runs = runsOf(changes);
  Ways after;
  for (const auto& [pen, way] : before) {
    std::vector<std::size_t> order(runs.size());
    // Ascending to begin with, so that next_permutation passes through every order. A frame
    // without changes goes round once and carries its state on with no bytes.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    do {
      Pen end = pen;
      std::string bytes = writeRuns(end, shown, runs, order);
      const std::size_t total = way.total + bytes.size();
      auto found = after.find(end);
      if (found == after.end()) {
        after.emplace(end, Way{total, pen, std::move(bytes)});
      } else if (total < found->second.total) {
        found->second = Way{total, pen, std::move(bytes)};
      }
    } while (runs.size() <= kMostRunsOrdered && std::next_permutation(order.begin(), order.end()));
  }
  return after;
}

}  // namespace

bool looksAlike(const SeenCell& a, const SeenCell& b) {
  // Two blanks on the same background look alike whatever their foregrounds.
  if (blank(a.glyph) != blank(b.glyph) || a.bg != b.bg) return false;
  return blank(a.glyph) || (a.glyph == b.glyph && a.fg == b.fg);
}

std::size_t FrameSeries::totalProgramBytes() const {
  std::size_t total = 0;
  for (std::size_t b : programBytes) total += b;
  return total;
}

std::size_t FrameSeries::totalChangedCells() const {
  std::size_t total = 0;
  for (const auto& f : frames) total += f.size();
  return total;
}

// Returns the offsets just past each ball that lies wholly between from and to.
std::vector<std::size_t> ballDrawEnds(const std::string& output, std::size_t from, std::size_t to) {
  std::vector<std::size_t> ends;
  const std::string_view ball(kBallUtf8);
  for (std::size_t at = output.find(ball, from); at != std::string::npos && at + 3 <= to;
       at = output.find(ball, at + ball.size())) {
    ends.push_back(at + ball.size());
  }
  return ends;
}

FrameSeries framesOf(const std::string& output, std::size_t from, std::size_t to) {
  FrameSeries series;
  std::vector<std::size_t> ends = ballDrawEnds(output, from, to);
  // The first ball comes with the court, whose drawing runs on past it: no rally frame.
  if (!ends.empty()) ends.erase(ends.begin());
  // One end gives the starting screen and the next closes a frame, so three balls in the range
  // yield a single frame.
  if (ends.size() < 2) return series;

  const Terminal vt = newTerminal();
  VTermScreen* screen = vterm_obtain_screen(vt.get());

  // Fed from the very start of the output and not from the range, since the screen, cursor and
  // colours depend on all that came before.
  vterm_input_write(vt.get(), output.data(), ends[0]);
  readScreen(screen, series.first);
  series.start = ends[0];
  VTermState* state = vterm_obtain_state(vt.get());
  VTermPos cursor{};
  vterm_state_get_cursorpos(state, &cursor);
  // libvterm counts from 0, the pen from 1, where 0 means unknown.
  series.cursorRow = cursor.row + 1;
  series.cursorColumn = cursor.col + 1;
  VTermValue pen{};
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &pen);
  series.penFg = colourOf(screen, pen.color, true);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &pen);
  series.penBg = colourOf(screen, pen.color, false);
  SeenScreen previous = series.first;
  SeenScreen current{};
  for (std::size_t i = 1; i < ends.size(); ++i) {
    vterm_input_write(vt.get(), output.data() + ends[i - 1], ends[i] - ends[i - 1]);
    readScreen(screen, current);
    std::vector<CellChange> changes;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const SeenCell& now = current[r * kColumns + c];
        // Compares the screens at the frames' ends, so a cell changed and put back within a frame
        // does not count.
        if (!looksAlike(previous[r * kColumns + c], now)) changes.push_back({r + 1, c + 1, now});
      }
    }
    series.frames.push_back(std::move(changes));
    series.programBytes.push_back(ends[i] - ends[i - 1]);
    previous = current;
  }
  return series;
}

std::vector<std::string> leastEncoding(const FrameSeries& series) {
  if (series.frames.empty()) return {};
  SeenScreen shown = series.first;
  std::vector<Ways> steps;
  // The search starts from the one state the terminal is really in, at no cost.
  Ways ways{{Pen{series.cursorRow, series.cursorColumn, series.penFg, series.penBg}, Way{}}};
  for (const auto& frame : series.frames) {
    ways = encodeFrame(shown, ways, frame);
    steps.push_back(ways);
    // Only after the frame is encoded, because the encoder needs the screen as the frame found it.
    for (const CellChange& change : frame) {
      shown[(change.row - 1) * kColumns + (change.column - 1)] = change.cell;
    }
  }
  // Back from the cheapest end, frame by frame.
  auto best = std::min_element(ways.begin(), ways.end(), [](const auto& a, const auto& b) {
    return a.second.total < b.second.total;
  });
  Pen at = best->first;
  std::vector<std::string> frames(series.frames.size());
  // Each way names the state it started from, which is a key in the step before, so the lookup
  // finds it down to the first frame.
  for (std::size_t i = steps.size(); i-- > 0;) {
    const Way& way = steps[i].at(at);
    frames[i] = way.bytes;
    at = way.from;
  }
  return frames;
}

// Plays the game's own output up to the start and then the given bytes, comparing the whole screen
// after every frame, so a stray write outside the changed cells is caught too.
bool showsFrames(const std::string& output, const FrameSeries& series,
                 const std::vector<std::string>& frameBytes) {
  if (frameBytes.size() != series.frames.size()) return false;
  const Terminal vt = newTerminal();
  VTermScreen* screen = vterm_obtain_screen(vt.get());
  vterm_input_write(vt.get(), output.data(), series.start);
  SeenScreen wanted = series.first;
  SeenScreen shown{};
  for (std::size_t i = 0; i < frameBytes.size(); ++i) {
    vterm_input_write(vt.get(), frameBytes[i].data(), frameBytes[i].size());
    for (const CellChange& change : series.frames[i]) {
      wanted[(change.row - 1) * kColumns + (change.column - 1)] = change.cell;
    }
    readScreen(screen, shown);
    for (std::size_t k = 0; k < shown.size(); ++k) {
      if (!looksAlike(shown[k], wanted[k])) return false;
    }
  }
  return true;
}

// S heads the full first screen of 2000 cells, and an F heads each frame's changed cells. A line
// holds row, column, code point, foreground and background: 3 10 32 -1 -1 is a space in the
// default colours at row 3, column 10.
std::string replayScript(const FrameSeries& series) {
  std::string script = "S\n";
  auto line = [&](int row, int column, const SeenCell& cell) {
    script += std::to_string(row) + ' ' + std::to_string(column) + ' ' +
              std::to_string(static_cast<unsigned long>(cell.glyph)) + ' ' +
              std::to_string(cell.fg) + ' ' + std::to_string(cell.bg) + '\n';
  };
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) line(r + 1, c + 1, series.first[r * kColumns + c]);
  }
  for (const auto& frame : series.frames) {
    script += "F\n";
    for (const CellChange& change : frame) line(change.row, change.column, change.cell);
  }
  return script;
}

}  // namespace quorble::bench
