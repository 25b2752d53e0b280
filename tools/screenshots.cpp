// Plays the real game under a pseudo-terminal and writes five of its screens as SVG pictures:
// the title, a squash rally, the tennis intro, a tennis rally and a rally of the computer
// against itself. scripts/make-pictures.sh turns them into the PNGs the README shows.
//
//   quorble_pictures OUT_DIR [GAME_BINARY]
//
// Every cell is drawn as the terminal shows it, in the PC palette. Block and line characters are
// drawn as rectangles rather than taken from a font, so they join without gaps.
#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/game_screens.h"
#include "harness/pty_screen.h"

namespace quorble::pictures {
namespace {

using namespace harness;
using namespace std::chrono_literals;

constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;
constexpr int kFontSize = 16;
constexpr int kBaseline = 15;  // from the cell's top
constexpr int kLine = 2;       // thickness of a drawn line
constexpr int kDoubleGap = 3;  // centre of a double line's strokes from the cell's middle

constexpr std::array<const char*, 16> kPalette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Weights of the four strokes of a line character: 0 none, 1 single, 2 double.
struct Arms {
  int left, right, up, down;
};

std::optional<Arms> armsOf(char32_t code) {
  switch (code) {
    case U'─':
      return Arms{1, 1, 0, 0};
    case U'│':
      return Arms{0, 0, 1, 1};
    case U'┌':
      return Arms{0, 1, 0, 1};
    case U'┐':
      return Arms{1, 0, 0, 1};
    case U'└':
      return Arms{0, 1, 1, 0};
    case U'┘':
      return Arms{1, 0, 1, 0};
    case U'═':
      return Arms{2, 2, 0, 0};
    case U'║':
      return Arms{0, 0, 2, 2};
    case U'╔':
      return Arms{0, 2, 0, 2};
    case U'╗':
      return Arms{2, 0, 0, 2};
    case U'╚':
      return Arms{0, 2, 2, 0};
    case U'╝':
      return Arms{2, 0, 2, 0};
    case U'╒':
      return Arms{0, 2, 0, 1};
    case U'╓':
      return Arms{0, 1, 0, 2};
    case U'╕':
      return Arms{2, 0, 0, 1};
    case U'╖':
      return Arms{1, 0, 0, 2};
    case U'╘':
      return Arms{0, 2, 1, 0};
    case U'╙':
      return Arms{0, 1, 2, 0};
    case U'╛':
      return Arms{2, 0, 1, 0};
    case U'╜':
      return Arms{1, 0, 2, 0};
    default:
      return std::nullopt;
  }
}

// Left, top, width, height of a block character's filled part within a cell.
std::optional<std::array<int, 4>> blockOf(char32_t code) {
  constexpr int w = kCellWidth, h = kCellHeight;
  switch (code) {
    case U'█':
      return std::array{0, 0, w, h};
    case U'▀':
      return std::array{0, 0, w, h / 2};
    case U'▄':
      return std::array{0, h / 2, w, h - h / 2};
    case U'▌':
      return std::array{0, 0, w / 2, h};
    case U'▐':
      return std::array{w / 2, 0, w - w / 2, h};
    case U'■':
      return std::array{w / 5, h / 4, w - 2 * (w / 5), h / 2};
    default:
      return std::nullopt;
  }
}

class Svg {
 public:
  Svg(int rows, int cols) : width_(cols * kCellWidth), height_(rows * kCellHeight) {
    out_ << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width_ << "\" height=\""
         << height_ << "\" viewBox=\"0 0 " << width_ << ' ' << height_ << "\">\n";
    rect(0, 0, width_, height_, kPalette[0]);
    out_ << "<g font-family=\"DejaVu Sans Mono\" font-size=\"" << kFontSize << "\">\n";
  }

  void rect(int x, int y, int w, int h, const char* colour) {
    if (w <= 0 || h <= 0) return;
    out_ << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << w << "\" height=\"" << h
         << "\" fill=\"" << colour << "\"/>\n";
  }

  void text(int x, int y, const std::string& glyph, const char* colour) {
    out_ << "<text x=\"" << x << "\" y=\"" << y << "\" fill=\"" << colour << "\">";
    for (char c : glyph) {
      if (c == '<')
        out_ << "&lt;";
      else if (c == '>')
        out_ << "&gt;";
      else if (c == '&')
        out_ << "&amp;";
      else
        out_ << c;
    }
    out_ << "</text>\n";
  }

  std::string finish() {
    out_ << "</g>\n</svg>\n";
    return out_.str();
  }

 private:
  int width_, height_;
  std::ostringstream out_;
};

// Draws one line character from its strokes. A stroke runs from the cell's edge to the middle,
// reaching just far enough past it to meet the strokes it turns into.
void drawLines(Svg& svg, int x0, int y0, const Arms& arms, const char* colour) {
  const int cx = kCellWidth / 2, cy = kCellHeight / 2, t = kLine, d = kDoubleGap;
  // Where a stroke of the arm towards `dir` starts, as a distance from the middle towards the
  // opposite side, when it lies `side` of the middle (0 single, -1/+1 the strokes of a double
  // arm on the negative/positive side) and the arms across it have weights `neg` and `pos`.
  auto reach = [&](int side, int neg, int pos, int opposite) {
    if (side == 0) {
      if (neg == 2 || pos == 2) return d + t / 2;
      if (neg == 1 || pos == 1) return t / 2;
      return opposite ? 0 : t / 2;
    }
    const int near = side < 0 ? neg : pos, far = side < 0 ? pos : neg;
    if (near == 2) return -(d - t / 2);
    if (near == 1 || far == 1) return t / 2;
    if (far == 2) return d + t / 2;
    return opposite ? 0 : t / 2;
  };
  auto offsets = [&](int weight) { return weight == 2 ? std::array{-1, 1} : std::array{0, 0}; };
  // Horizontal arms: across them are up (negative y) and down.
  for (int dir : {-1, 1}) {
    const int weight = dir < 0 ? arms.left : arms.right;
    if (weight == 0) continue;
    const int opposite = dir < 0 ? arms.right : arms.left;
    for (int side : offsets(weight)) {
      const int y = cy + side * d - t / 2;
      const int start = reach(side, arms.up, arms.down, opposite);
      if (dir < 0)
        svg.rect(x0, y0 + y, cx + start, t, colour);
      else
        svg.rect(x0 + cx - start, y0 + y, kCellWidth - (cx - start), t, colour);
      if (weight == 1) break;
    }
  }
  for (int dir : {-1, 1}) {
    const int weight = dir < 0 ? arms.up : arms.down;
    if (weight == 0) continue;
    const int opposite = dir < 0 ? arms.down : arms.up;
    for (int side : offsets(weight)) {
      const int x = cx + side * d - t / 2;
      const int start = reach(side, arms.left, arms.right, opposite);
      if (dir < 0)
        svg.rect(x0 + x, y0, t, cy + start, colour);
      else
        svg.rect(x0 + x, y0 + cy - start, t, kCellHeight - (cy - start), colour);
      if (weight == 1) break;
    }
  }
}

const char* colourOf(int pc, int fallback, int row, int col) {
  if (pc == kDefaultColour) pc = fallback;
  if (pc < 0 || pc > 15)
    throw Failure("a colour outside the PC palette at row " + std::to_string(row) + ", column " +
                  std::to_string(col));
  return kPalette[pc];
}

std::string pictureOf(const PtyScreen& term) {
  Svg svg(term.rows(), term.cols());
  for (int row = 1; row <= term.rows(); ++row) {
    for (int col = 1; col <= term.cols(); ++col) {
      const ScreenCell cell = term.cell(row, col);
      const int x = (col - 1) * kCellWidth, y = (row - 1) * kCellHeight;
      const char* fg = colourOf(cell.reverse ? cell.bg : cell.fg, cell.reverse ? 0 : 7, row, col);
      const char* bg = colourOf(cell.reverse ? cell.fg : cell.bg, cell.reverse ? 7 : 0, row, col);
      if (bg != kPalette[0]) svg.rect(x, y, kCellWidth, kCellHeight, bg);
      if (cell.code == U' ' || cell.code == 0) continue;
      if (const auto block = blockOf(cell.code)) {
        const auto [bx, by, bw, bh] = *block;
        svg.rect(x + bx, y + by, bw, bh, fg);
      } else if (const auto arms = armsOf(cell.code)) {
        drawLines(svg, x, y, *arms, fg);
      } else {
        svg.text(x, y + kBaseline, cell.glyph, fg);
      }
    }
  }
  return svg.finish();
}

void save(const PtyScreen& term, const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name + ".svg";
  std::ofstream file(path);
  file << pictureOf(term);
  if (!file.flush()) throw Failure("cannot write " + path);
  std::printf("%s\n", path.c_str());
}

void expect(bool ok, const PtyScreen& term, const std::string& what) {
  if (!ok) throw Failure("the game did not show " + what + "; the screen was:\n" + term.dump());
}

struct Paddle {
  PaddleColumn place;
  const char* up;
  const char* down;
};

// Plays on until the ball (of that colour) is out on the court away from the edges, the paddle
// the ball is heading for following it, so the picture shows a rally in progress. A paddle
// takes keys only while the ball comes its way; keys typed otherwise would wait for the menu.
void rally(PtyScreen& term, int ballColour, milliseconds atLeast,
           const std::vector<Paddle>& paddles) {
  const auto until = Clock::now() + atLeast;
  const auto giveUp = until + 20s;
  int lastColumn = 0;
  while (Clock::now() < giveUp) {
    const std::optional<CourtPlace> at = ballOnCourt(term, ballColour);
    if (Clock::now() >= until && at && at->col > 20 && at->col < 60) return;
    if (at && lastColumn != 0 && at->col != lastColumn) {
      const bool goingLeft = at->col < lastColumn;
      for (const Paddle& paddle : paddles) {
        const int top = paddleTop(term, paddle.place);
        if (top == 0 || goingLeft != (paddle.place.col < at->col)) continue;
        if (at->row < top) term.sendKeys(paddle.up);
        if (at->row > top + 1) term.sendKeys(paddle.down);
      }
    }
    if (at) lastColumn = at->col;
    term.pumpFor(60ms);
  }
  expect(false, term, "a ball in play");
}

StartOptions pictureTerminal(std::vector<std::string> args = {}) {
  StartOptions options;
  options.env["COLORTERM"] = "truecolor";  // the exact PC colours
  options.env["SDL_AUDIODRIVER"] = "dummy";
  options.args = std::move(args);
  return options;
}

// With --computer=both the computer plays both paddles: nobody needs to type.
void takeComputerRally(const std::string& binary, const std::string& dir) {
  PtyScreen term;
  term.start(binary, pictureTerminal({"--computer=both"}));
  expect(term.waitFor([&] { return menuShown(term); }, kTitleWithin), term, "the menu");
  expect(menuToIntro(term, "a", "2"), term, "the tennis intro screen");
  expect(introToCourt(term, " "), term, "the tennis court");
  rally(term, kTennisBall, 4000ms, {});
  save(term, dir, "tennis-computer");
  term.sendKeys(kF8);
  expect(term.waitFor([&] { return menuShown(term); }, kTitleWithin), term, "the menu again");
  term.sendKeys(kF8);
  expect(term.waitExit() == ExitStatus::exited(0), term, "a clean exit");
}

void takePictures(const std::string& binary, const std::string& dir) {
  PtyScreen term;
  term.start(binary, pictureTerminal());

  expect(term.waitFor([&] { return menuShown(term); }, kTitleWithin), term, "the menu");
  term.pumpFor(300ms);
  save(term, dir, "title");

  expect(menuToIntro(term, "b", "2"), term, "the squash intro screen");
  expect(introToCourt(term, " "), term, "the squash court");
  rally(term, kSquashBall, 1500ms, {{kRightPaddle, "u", "j"}});
  save(term, dir, "squash-rally");
  term.sendKeys(kF8);  // abandons the game
  expect(term.waitFor([&] { return menuShown(term); }, kTitleWithin), term, "the menu again");

  expect(menuToIntro(term, "a", "2"), term, "the tennis intro screen");
  term.pumpFor(300ms);
  save(term, dir, "tennis-intro");
  expect(introToCourt(term, " "), term, "the tennis court");
  rally(term, kTennisBall, 2500ms, {{kLeftPaddle, "q", "a"}, {kRightPaddle, "p", "l"}});
  save(term, dir, "tennis-rally");
  term.sendKeys(kF8);
  // A key still queued from the rally may have chosen a game at the menu; F8 quits from there
  // as well.
  expect(term.waitFor([&] { return menuShown(term) || levelScreenShown(term); }, kTitleWithin),
         term, "the menu again");
  term.sendKeys(kF8);
  expect(term.waitExit() == ExitStatus::exited(0), term, "a clean exit");

  takeComputerRally(binary, dir);
}

}  // namespace
}  // namespace quorble::pictures

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR [GAME_BINARY]\n", argv[0]);
    return 2;
  }
  try {
    quorble::pictures::takePictures(argc == 3 ? argv[2] : QUORBLE_BINARY, argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorble_pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
