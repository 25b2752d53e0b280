/*
 * Recognises the game's screens by fixed texts and glyphs at fixed places on a PtyScreen, and
 * steers the game from its menu to a court. The predicates look only at what the screen holds now,
 * so they can be handed to waitFor and asked again after more output. The two ways into a game use
 * them like that: send a key, wait for the next screen, give up at the first step that fails.
 */
#include "harness/game_screens.h"

#include "games/game_entries.h"

namespace quorble::harness {

namespace {

bool fullSize(const PtyScreen& term) {
  return term.rows() >= 25 && term.cols() >= 80;
}

bool showsAnyLineOf(const std::string& text, const MenuLines& lines) {
  for (std::string_view line : {lines.players, lines.againstComputer, lines.twoComputers}) {
    // An empty line has to be skipped, since every text starts with the empty string and any row
    // would then pass.
    if (!line.empty() && text.starts_with(line)) return true;
  }
  return false;
}

}  // namespace

StartOptions plainTerminal() {
  StartOptions options;
  options.env["COLORTERM"] = std::nullopt;
  return options;
}

bool bannerShown(const PtyScreen& term) {
  if (!fullSize(term)) return false;
  for (int i = 0; i < 4; ++i) {
    // Row 7, for example, is looked at in column 14 + 54 - 1 = 67.
    if (term.cell(kBannerRow + i, kBannerCol + kBannerWidths[i] - 1).code == U' ') return false;
  }
  return term.cell(1, 2).code != U'═';
}

bool menuShown(const PtyScreen& term) {
  if (!fullSize(term)) return false;
  int row = kFirstGameRow;
  for (const GameEntry& game : games) {
    if (!showsAnyLineOf(term.text(row, kGameCol), game.menuLines)) return false;
    row += 2;
  }
  return term.text(20, 24).starts_with(kExitLine);
}

bool titleShown(const PtyScreen& term) {
  return bannerShown(term) && menuShown(term);
}

bool levelScreenShown(const PtyScreen& term) {
  // In 40-column terms: columns 13 to 25 are read from screen columns 25, 27, ... 49.
  return term.text40(10, 13, 13) == "Select level:" && term.text40(14, 13, 6) == "3. Pro";
}

bool introShown(const PtyScreen& term) {
  return term.text40(18, 4, 32) == kStartPrompt;
}

bool squashCourtShown(const PtyScreen& term) {
  return fullSize(term) && term.text(24, 62, 13) == "shots missed:" &&
         term.cell(21, 1).glyph == "▌";
}

bool tennisCourtShown(const PtyScreen& term) {
  return fullSize(term) && term.text(24, 31, 17) == kTennisStatus &&
         term.text(24, 66, 6) == "Right:" && term.cell(21, 39).glyph == "│";
}

bool courtShown(const PtyScreen& term) {
  return squashCourtShown(term) || tennisCourtShown(term);
}

std::string courtStrip() {
  std::string strip;
  for (int i = 0; i < 79; ++i) strip += "═";
  return strip;
}

std::optional<CourtPlace> ballOnCourt(const PtyScreen& term, int colour) {
  for (int row = 2; row <= 21; ++row) {
    for (int col = 2; col <= 78; ++col) {
      const ScreenCell cell = term.cell(row, col);
      if (cell.glyph == "■" && cell.fg == colour) return CourtPlace{row, col};
    }
  }
  return std::nullopt;
}

int paddleTop(const PtyScreen& term, PaddleColumn paddle) {
  for (int row = 2; row <= 21; ++row) {
    if (term.cell(row, paddle.col).glyph == paddle.glyph) return row;
  }
  return 0;
}

int arrivalRow(bool squash, int col, int row, int stepCol, int stepRow) {
  // With both steps 1, tennis from column 68, row 20: the first pass gives 70, 21 (two columns in
  // the middle), the second turns and gives 71, 20, and column 76 is reached at row 15. The bound
  // ends the loop if col never lands on a tested column.
  for (int n = 0; n < 200; ++n) {
    if (row > 20 || row < 3) stepRow = -stepRow;
    if (squash && col < 3) stepCol = -stepCol;
    col += stepCol;
    row += stepRow;
    if (col > 9 && col < 70) col += stepCol;
    if (col == 76 && stepCol > 0) return row;
    if (!squash && col == 4 && stepCol < 0) return row;
  }
  return row;
}

bool menuToIntro(PtyScreen& term, std::string_view gameKey, std::string_view levelKey) {
  if (!term.sendKeys(gameKey)) return false;
  // Either screen ends the wait, because the level screen may be skipped; the test below then
  // tells which one came.
  if (!term.waitFor([&] { return levelScreenShown(term) || introShown(term); })) return false;
  if (levelScreenShown(term)) {
    if (!term.sendKeys(levelKey)) return false;
    return term.waitFor([&] { return introShown(term); });
  }
  return true;
}

bool introToCourt(PtyScreen& term, std::string_view startKey) {
  return term.sendKeys(startKey) && term.waitFor([&] { return courtShown(term); });
}

}  // namespace quorble::harness
