/*
 * Judges the game's screens from the cells of a terminal and puts what is wrong into words.
 * courtFault works through the strips, the court, the paddles and the last three rows, and returns
 * the first fault it meets; a CourtLook supplies the glyphs, colours and columns, so the same
 * steps serve both courts. The other checks look for fixed words. ScreenCopy stores a screen with
 * take and later lists the cells that differ. Rows and columns count from 1.
 */
#include "screens.h"

#include <algorithm>

#include "harness/game_screens.h"

namespace quorble::storm {

namespace {

constexpr std::string_view kPauseLine =
    "Paused - press any key to go on, Esc or F8 to leave the game";

// What each court looks like, and where its status line puts its words and numbers.
struct CourtLook {
  int colour;
  int edgeColumn;  // the squash wall or the tennis net
  std::string_view edgeGlyph;
  int ballColour;
  int paddleColour;
  std::vector<harness::PaddleColumn> paddles;
  struct Words {
    int col;
    std::string_view text;
  };
  std::vector<Words> words;
  struct Number {
    // Both ends belong to the field.
    int from;
    int to;
  };
  std::vector<Number> numbers;
};

const CourtLook& lookOf(Court court) {
  // The words and numbers must tile row 24 without overlap: "score:" fills columns 2 to 7, its
  // number 8 to 29, the F8 hint 30 to 45, "shots missed:" 62 to 74 and its number 75 to 80. That
  // leaves column 1 and columns 46 to 61, which statusFault wants blank.
  static const CourtLook squash{6,
                                1,
                                "▌",
                                harness::kSquashBall,
                                15,
                                {harness::kRightPaddle},
                                {{2, "score:"}, {30, "Press F8 to quit"}, {62, "shots missed:"}},
                                {{8, 29}, {75, 80}}};
  static const CourtLook tennis{3,
                                39,
                                "│",
                                harness::kTennisBall,
                                14,
                                {harness::kLeftPaddle, harness::kRightPaddle},
                                {{3, "Left:"}, {31, "Press F8 to quit."}, {66, "Right:"}},
                                {{8, 30}, {72, 80}}};
  return court == Court::squash ? squash : tennis;
}

std::string at(int row, int col) {
  return " at " + std::to_string(row) + "," + std::to_string(col);
}

// A number as printed: a blank, digits, then blanks to the end of its field.
bool numberField(const std::string& text) {
  // Leading blanks are optional: " 7  " and "12" pass, while blanks alone or "1 2" fail.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits) return false;
  while (i < text.size() && text[i] == ' ') ++i;
  return i == text.size();
}

std::optional<std::string> statusFault(const PtyScreen& term, const CourtLook& look) {
  // One entry more than there are columns, so that columns 1 to 80 index it directly.
  std::vector<bool> covered(81, false);
  for (const auto& words : look.words) {
    // The byte count serves as a width in columns here because these words are plain ASCII.
    if (term.text(24, words.col, static_cast<int>(words.text.size())) != words.text) {
      return "status line: no \"" + std::string(words.text) + "\"" + at(24, words.col);
    }
    for (int c = words.col; c < words.col + static_cast<int>(words.text.size()); ++c) {
      covered[c] = true;
    }
  }
  for (const auto& number : look.numbers) {
    if (!numberField(term.text(24, number.from, number.to - number.from + 1))) {
      return "status line: no count" + at(24, number.from);
    }
    for (int c = number.from; c <= number.to; ++c) covered[c] = true;
  }
  for (int c = 1; c <= 80; ++c) {
    // Whatever neither a word nor a number accounts for must be blank, which catches remains of an
    // earlier screen.
    if (!covered[c] && term.cell(24, c).code != U' ')
      return "status line: a stray glyph" + at(24, c);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> courtFault(const PtyScreen& term, Court court) {
  if (term.rows() != 25 || term.cols() != 80) return "not an 80x25 screen";
  if (!term.altScreen()) return "not on the alternate screen";
  const CourtLook& look = lookOf(court);
  // The strips above and below the court run from column 1 to 79, and column 80 stays blank.
  for (int row : {1, 22}) {
    for (int col = 1; col <= 79; ++col) {
      const harness::ScreenCell cell = term.cell(row, col);
      if (cell.glyph != "═" || cell.fg != look.colour) return "strip broken" + at(row, col);
    }
    if (term.cell(row, 80).code != U' ') return "a stray glyph" + at(row, 80);
  }
  int balls = 0;
  for (int row = 2; row <= 21; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const harness::ScreenCell cell = term.cell(row, col);
      // The wall or net must show in every row from 2 to 21, so a ball drawn over it counts as
      // broken.
      if (col == look.edgeColumn) {
        if (cell.glyph != look.edgeGlyph || cell.fg != look.colour) {
          return std::string(court == Court::squash ? "wall" : "net") + " broken" + at(row, col);
        }
        continue;
      }
      const bool paddleColumn = std::ranges::any_of(
          look.paddles, [&](const harness::PaddleColumn& p) { return p.col == col; });
      // Only glyphs that may be part of a paddle are put off. A ■ in a paddle column goes on to
      // the ball test, and is a stray glyph if its colour or column does not fit.
      if (paddleColumn && cell.code != U' ' && cell.code != U'■') continue;  // counted below
      if (cell.glyph == "■" && cell.fg == look.ballColour && col >= 2 && col <= 78) {
        ++balls;
        continue;
      }
      if (cell.code != U' ') return "a stray glyph '" + cell.glyph + "'" + at(row, col);
    }
  }
  // A ball left behind by a repaint gives 2, and one not drawn again gives 0.
  if (balls != 1) return std::to_string(balls) + " balls on the court";
  for (const harness::PaddleColumn& paddle : look.paddles) {
    std::vector<int> rows;
    for (int row = 2; row <= 21; ++row) {
      const harness::ScreenCell cell = term.cell(row, paddle.col);
      // A ■ in this column has already been judged in the loop above, so it is no part of the
      // paddle.
      if (cell.code == U' ' || cell.glyph == "■") continue;
      if (cell.glyph != paddle.glyph || cell.fg != look.paddleColour) {
        return "a stray glyph '" + cell.glyph + "'" + at(row, paddle.col);
      }
      rows.push_back(row);
    }
    // None only between a serve and its first frame, which draws the paddles.
    const bool whole = rows.empty() || (rows.size() == 2 && rows[1] == rows[0] + 1);
    // Rows 9 and 10 make a whole paddle; 9 alone, 9 and 11, or 9 to 11 do not.
    if (!whole) return "paddle in column " + std::to_string(paddle.col) + " not whole";
  }
  if (!term.rowText(23).empty()) return "a stray glyph on row 23";
  if (const auto fault = statusFault(term, look)) return fault;
  const std::string row25 = term.rowText(25);
  // Row 25 may be empty or hold exactly the pause line, so a paused court still passes as whole.
  if (!row25.empty() && !pausedShown(term)) return "row 25: \"" + row25 + "\"";
  return std::nullopt;
}

bool pausedShown(const PtyScreen& term) {
  // The match is exact, position included: ten blanks and 60 characters put the line in columns 11
  // to 70, the middle of an 80-column row.
  return term.rows() >= 25 && term.rowText(25) == std::string(10, ' ') + std::string(kPauseLine);
}

bool gameOverShown(const PtyScreen& term, Court court) {
  if (term.rows() != 25 || term.cols() != 80) return false;
  if (term.text(24, 27, 25) != "Press any key to continue") return false;
  if (court == Court::tennis) return term.rowText(12).find("W I N S !") != std::string::npos;
  // Squash also waits for row 25 to be filled, so whoever reads the score line once this holds
  // does not find it empty.
  return term.text(12, 31, 17) == "G A M E   O V E R" && !term.rowText(25).empty();
}

bool noticeShown(const PtyScreen& term) {
  return term.contains("Please enlarge the terminal");
}

void ScreenCopy::take(const PtyScreen& term) {
  rows_ = term.rows();
  cols_ = term.cols();
  cells_.clear();
  for (int row = 1; row <= rows_; ++row) {
    for (int col = 1; col <= cols_; ++col) {
      const harness::ScreenCell cell = term.cell(row, col);
      // A blank is stored with colour 0, since its foreground colour cannot be seen and should not
      // count as a difference.
      cells_.push_back({cell.glyph, cell.code == U' ' ? 0 : cell.fg});
    }
  }
}

std::optional<std::string> ScreenCopy::differences(const PtyScreen& term) const {
  // The sizes must agree first, because the index below is worked out from the stored width.
  if (term.rows() != rows_ || term.cols() != cols_) return "another size";
  std::string seen;
  int count = 0;
  for (int row = 1; row <= rows_; ++row) {
    for (int col = 1; col <= cols_; ++col) {
      const harness::ScreenCell cell = term.cell(row, col);
      const Cell now{cell.glyph, cell.code == U' ' ? 0 : cell.fg};
      // Cells lie row by row: with 80 columns, row 2, column 1 is at index 80.
      if (now == cells_[static_cast<std::size_t>((row - 1) * cols_ + col - 1)]) continue;
      // All differences are counted but only the first three are spelled out, which keeps the
      // message short when a whole screen is off.
      if (++count <= 3) seen += "'" + now.glyph + "'" + at(row, col) + " ";
    }
  }
  if (count == 0) return std::nullopt;
  return std::to_string(count) + " cells differ: " + seen;
}

}  // namespace quorble::storm
