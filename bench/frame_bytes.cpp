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
constexpr int kUnknown = -99;

bool blank(char32_t glyph) {
  return glyph == U' ' || glyph == 0;
}

std::size_t utf8Length(char32_t glyph) {
  return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : glyph < 0x10000 ? 3 : 4;
}

std::size_t digits(int n) {
  std::size_t d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

int colourOf(VTermScreen* screen, VTermColor colour, bool foreground) {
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

void ignoreOutput(const char*, std::size_t, void*) {}

// Byte counts of the terminal's shortest controls.
std::size_t relativeMove(int n) {  // CUU/CUD/CUF/CUB: ESC [ n X, the 1 left out
  return n == 0 ? 0 : 3 + (n > 1 ? digits(n) : 0);
}

std::size_t absolutePosition(int row, int column) {  // CUP: ESC [ row ; column H
  return 3 + (row > 1 ? digits(row) : 0) + (column > 1 ? 1 + digits(column) : 0);
}

std::size_t absoluteColumn(int column) {  // CHA: ESC [ column G
  return 3 + (column > 1 ? digits(column) : 0);
}

std::size_t absoluteRow(int row) {  // VPA: ESC [ row d
  return 3 + (row > 1 ? digits(row) : 0);
}

std::size_t horizontalMove(int from, int to) {
  if (from == to) return 0;
  std::size_t best = std::min(relativeMove(std::abs(to - from)), absoluteColumn(to));
  if (to == from - 1) best = 1;                     // BS
  if (to == 1) best = 1;                            // CR
  best = std::min(best, 1 + relativeMove(to - 1));  // CR, then right
  return best;
}

std::size_t shortestMove(int fromRow, int fromColumn, int row, int column) {
  std::size_t best = absolutePosition(row, column);
  if (fromRow <= 0 || fromColumn <= 0) return best;
  const std::size_t vertical =
      fromRow == row ? 0 : std::min(relativeMove(std::abs(row - fromRow)), absoluteRow(row));
  return std::min(best, vertical + horizontalMove(fromColumn, column));
}

std::size_t colourParameter(int colour, bool foreground) {
  if (colour < 0) return 2;                    // 39 / 49
  if (colour < 8) return 2;                    // 3n / 4n
  if (colour < 16) return foreground ? 2 : 3;  // 9n / 10n
  return 16;                                   // 38;2;r;g;b / 48;2;r;g;b and up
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
    for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it) {
      if (it->row == row && it->column == column) return it->cell;
    }
    return shown_[(row - 1) * kColumns + (column - 1)];
  }
  void draw(const CellChange& change) { drawn_.push_back(change); }

 private:
  const SeenScreen& shown_;
  std::vector<CellChange> drawn_;
};

bool fits(const Pen& pen, const SeenCell& cell) {
  return cell.bg == pen.bg && (blank(cell.glyph) || cell.fg == pen.fg);
}

// The bytes that put one changed cell on the terminal, the pen moved on.
std::size_t writeCell(Pen& pen, FrameCanvas& canvas, const CellChange& change) {
  std::size_t bytes = shortestMove(pen.row, pen.column, change.row, change.column);
  // Writing the cells between again can be shorter than a move over them.
  if (pen.row == change.row && pen.column > 0 && pen.column < change.column) {
    std::size_t through = 0;
    bool possible = true;
    for (int c = pen.column; c < change.column && possible; ++c) {
      const SeenCell& cell = canvas.at(pen.row, c);
      possible = fits(pen, cell);
      through += utf8Length(cell.glyph);
    }
    if (possible) bytes = std::min(bytes, through);
  }
  const SeenCell& cell = change.cell;
  const bool setFg = !blank(cell.glyph) && cell.fg != pen.fg;
  const bool setBg = cell.bg != pen.bg;
  if (setFg || setBg) {
    std::size_t parameters = 0;
    if (setFg) parameters += colourParameter(cell.fg, true);
    if (setBg) parameters += colourParameter(cell.bg, false) + (setFg ? 1 : 0);
    const std::size_t sgr = 3 + parameters;
    const bool resetFits = cell.bg == -1 && (cell.fg == -1 || blank(cell.glyph));
    if (resetFits && sgr > 3) {  // ESC [ m: both to the defaults
      bytes += 3;
      pen.fg = -1;
    } else {
      bytes += sgr;
      if (setFg) pen.fg = cell.fg;
    }
    pen.bg = cell.bg;
  }
  bytes += utf8Length(cell.glyph);
  canvas.draw(change);
  if (change.column < kColumns) {
    pen.row = change.row;
    pen.column = change.column + 1;
  } else {
    pen.row = pen.column = 0;  // terminals differ at the right edge
  }
  return bytes;
}

using Run = std::vector<CellChange>;  // changed cells side by side on one row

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

std::size_t writeRuns(Pen& pen, const SeenScreen& shown, const std::vector<Run>& runs,
                      const std::vector<std::size_t>& order) {
  FrameCanvas canvas(shown);
  std::size_t bytes = 0;
  for (std::size_t i : order) {
    for (const CellChange& change : runs[i]) bytes += writeCell(pen, canvas, change);
  }
  return bytes;
}

// Runs are tried in every order up to this many; a frame with more (a whole court drawn
// again) keeps the screen's order.
constexpr std::size_t kMostRunsOrdered = 6;

struct PenOrder {
  bool operator()(const Pen& a, const Pen& b) const {
    return std::tie(a.row, a.column, a.fg, a.bg) < std::tie(b.row, b.column, b.fg, b.bg);
  }
};
// Where a frame may leave the terminal, and the fewest bytes that lead there.
using Ways = std::map<Pen, std::size_t, PenOrder>;

// Every way one frame can be written, from every way the frames before could end.
Ways encodeFrame(const SeenScreen& shown, const Ways& before,
                 const std::vector<CellChange>& changes) {
  const std::vector<Run> runs = runsOf(changes);
  Ways after;
  for (const auto& [pen, cost] : before) {
    std::vector<std::size_t> order(runs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    do {
      Pen end = pen;
      const std::size_t total = cost + writeRuns(end, shown, runs, order);
      auto [it, added] = after.emplace(end, total);
      if (!added) it->second = std::min(it->second, total);
    } while (runs.size() <= kMostRunsOrdered && std::next_permutation(order.begin(), order.end()));
  }
  return after;
}

}  // namespace

bool looksAlike(const SeenCell& a, const SeenCell& b) {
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
  if (ends.size() < 2) return series;

  std::unique_ptr<VTerm, VTermDeleter> vt(vterm_new(kRows, kColumns));
  vterm_set_utf8(vt.get(), 1);
  vterm_output_set_callback(vt.get(), &ignoreOutput, nullptr);
  VTermScreen* screen = vterm_obtain_screen(vt.get());
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);

  vterm_input_write(vt.get(), output.data(), ends[0]);
  readScreen(screen, series.first);
  VTermState* state = vterm_obtain_state(vt.get());
  VTermPos cursor{};
  vterm_state_get_cursorpos(state, &cursor);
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
        if (!looksAlike(previous[r * kColumns + c], now)) changes.push_back({r + 1, c + 1, now});
      }
    }
    series.frames.push_back(std::move(changes));
    series.programBytes.push_back(ends[i] - ends[i - 1]);
    previous = current;
  }
  return series;
}

std::size_t leastBytes(const FrameSeries& series) {
  SeenScreen shown = series.first;
  Ways ways{{Pen{series.cursorRow, series.cursorColumn, series.penFg, series.penBg}, 0}};
  for (const auto& frame : series.frames) {
    ways = encodeFrame(shown, ways, frame);
    for (const CellChange& change : frame) {
      shown[(change.row - 1) * kColumns + (change.column - 1)] = change.cell;
    }
  }
  std::size_t fewest = SIZE_MAX;
  for (const auto& [pen, cost] : ways) fewest = std::min(fewest, cost);
  return series.frames.empty() ? 0 : fewest;
}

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
