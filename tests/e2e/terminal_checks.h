#pragma once

// What the end-to-end tests check on the terminal beyond recognising a screen (the harness does
// that): whole screens as they should be, the terminal handed back whole, and the ways through
// the game the tests share.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "games/game_entries.h"
#include "games/levels.h"
#include "games/rally_pause.h"
#include "harness/bash_session.h"
#include "harness/game_screens.h"
#include "harness/process_look.h"
#include "harness/pty_screen.h"
#include "harness/terminal_keys.h"
#include "shell/entry.h"
#include "support/game_pictures.h"
#include "support/screen_picture.h"

namespace quorble::e2e {

using namespace harness;
using namespace std::chrono_literals;
using quorble::testing::Blanks;
using quorble::testing::ScreenTexts;
using quorble::testing::SeenCell;
using quorble::testing::SeenScreen;
using quorble::testing::showsOnly;

// The terminal's cells as the screen checks read them: all of them, or the 40-column reading
// of a screen drawn in doubled cells.
inline SeenScreen seen(const PtyScreen& term, bool fortyColumns = false) {
  SeenScreen cells(term.rows());
  const int cols = fortyColumns ? term.cols() / 2 : term.cols();
  for (int row = 1; row <= term.rows(); ++row) {
    for (int col = 1; col <= cols; ++col) {
      const ScreenCell cell = fortyColumns ? term.cell40(row, col) : term.cell(row, col);
      cells[row - 1].push_back(SeenCell{cell.glyph, cell.fg, cell.bg});
    }
  }
  return cells;
}

// The screen shows the picture and nothing else, once the rest of its frame has come: every
// glyph in its colour on black (a blank's colour does not show on a terminal).
inline ::testing::AssertionResult showsPicture(PtyScreen& term, const ScreenTexts& picture,
                                               bool fortyColumns = false) {
  const auto shown = [&] {
    return showsOnly(seen(term, fortyColumns), picture, Blanks::inAnyColour);
  };
  term.waitFor([&] { return static_cast<bool>(shown()); });
  return shown();
}

// The whole title screen, cell by cell: the banner and the menu lines as they should look and
// nothing else, on black, cursor hidden, on the alternate screen.
inline ::testing::AssertionResult fullTitleScreen(const PtyScreen& term) {
  auto fail = [&](const std::string& why) {
    return ::testing::AssertionFailure() << why << "\n" << term.dump();
  };
  if (term.rows() != 25 || term.cols() != 80) return fail("not an 80x25 screen");
  if (::testing::AssertionResult shown =
          showsOnly(seen(term), quorble::testing::titleScreen(), Blanks::inAnyColour);
      !shown) {
    return shown;
  }
  // The screen is black where nothing is drawn, whatever the terminal's own background.
  for (auto [row, col] : {std::pair{1, 1}, std::pair{12, 40}, std::pair{25, 80}}) {
    if (term.cell(row, col).bg != 0) {
      return fail("blank cell " + std::to_string(row) + "," + std::to_string(col) +
                  " has background " + std::to_string(term.cell(row, col).bg));
    }
  }
  if (term.cursorVisible()) return fail("the cursor is shown");
  if (!term.altScreen()) return fail("not on the alternate screen");
  return ::testing::AssertionSuccess();
}

// The squash court in full: both strips, the wall, the status line.
inline ::testing::AssertionResult fullSquashCourt(const PtyScreen& term) {
  auto fail = [&](const std::string& why) {
    return ::testing::AssertionFailure() << why << "\n" << term.dump();
  };
  if (term.text(1, 1, 79) != courtStrip() || term.text(22, 1, 79) != courtStrip()) {
    return fail("strips");
  }
  for (int row = 2; row <= 21; ++row) {
    if (term.cell(row, 1).glyph != "▌") return fail("wall row " + std::to_string(row));
  }
  if (term.text(24, 2, 6) != "score:" || term.text(24, 30, 16) != "Press F8 to quit" ||
      term.text(24, 62, 13) != "shots missed:") {
    return fail("status line");
  }
  if (!term.altScreen()) return fail("not on the alternate screen");
  return ::testing::AssertionSuccess();
}

// Where the last of these sequences stands in what the program wrote, or -1.
inline long lastAt(const PtyScreen& term, std::string_view sequence) {
  const std::size_t at = term.output().rfind(sequence);
  return at == std::string::npos ? -1 : static_cast<long>(at);
}

// The last colour setting (SGR sequence) in bytes, or nothing.
inline std::string lastColours(const std::string& bytes) {
  std::string last;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
      ++end;
    }
    if (end < bytes.size() && bytes[end] == 'm') last = bytes.substr(at, end + 1 - at);
  }
  return last;
}

// The terminal is handed back whole: its mode as found, the main screen, the cursor shown,
// and every change the program made undone after it was last made (auto-wrap, the keyboard
// protocol, focus reports, pointer reports, the colours). With emptyScreen, nothing of the game is
// left on the main screen.
inline ::testing::AssertionResult handedBack(const PtyScreen& term, bool emptyScreen = true) {
  auto fail = [&](const std::string& why) {
    return ::testing::AssertionFailure() << why << "\n" << term.dump();
  };
  if (!(term.modeNow() == term.modeAtStart())) {
    std::ostringstream out;
    out << "mode not restored: " << term.modeNow() << " instead of " << term.modeAtStart();
    return fail(out.str());
  }
  if (term.altScreen()) return fail("still on the alternate screen");
  if (!term.cursorVisible()) return fail("cursor still hidden");
  for (auto [made, undone] :
       {std::pair{"\x1b[?7l", "\x1b[?7h"}, std::pair{"\x1b[>1u", "\x1b[<u"},
        std::pair{"\x1b[>3u", "\x1b[<u"}, std::pair{"\x1b[?1004h", "\x1b[?1004l"},
        std::pair{"\x1b[?1003h", "\x1b[?1003l"}, std::pair{"\x1b[?1006h", "\x1b[?1006l"},
        std::pair{"\x1b[?1049h", "\x1b[?1049l"}}) {
    if (lastAt(term, made) >= 0 && lastAt(term, undone) < lastAt(term, made)) {
      return fail("not undone: " + std::string(made + 1));
    }
  }
  if (term.pointerTracking() != 0 || term.modeSet(kSgrForm)) {
    return fail("the terminal still reports the pointer");
  }
  if (lastColours(term.output()) != "\x1b[0m") return fail("colours not reset");
  if (emptyScreen) {
    for (int row = 1; row <= term.rows(); ++row) {
      if (!term.rowText(row).empty()) return fail("stray text on the main screen");
    }
  }
  return ::testing::AssertionSuccess();
}

// --- Ways through the game ----------------------------------------------------------------

// The Linux console: its description has no alternate screen, and it ignores ?1049.
inline StartOptions linuxConsole() {
  StartOptions options = plainTerminal();
  options.env["TERM"] = "linux";
  options.alternateScreen = false;
  return options;
}

// Starts the program and answers the keyboard protocol query, as a terminal that knows the
// protocol would; the game then switches it on (and must switch it off on the way out).
inline void startWithProtocol(PtyScreen& term, const std::string& binary,
                              const StartOptions& options = plainTerminal()) {
  term.start(binary, options);
  ASSERT_TRUE(term.sendKeys(kProtocolAnswer));
}

inline void toMenu(PtyScreen& term) {
  ASSERT_TRUE(term.waitFor([&] { return menuShown(term); }, kTitleWithin)) << term.dump();
}

// The game on a fresh terminal, through its title to the menu.
inline void startAtTheMenu(PtyScreen& term, const StartOptions& options = plainTerminal()) {
  term.start(QUORBLE_BINARY, options);
  toMenu(term);
}

// From the menu to the game's intro screen at that level, its keys typed as a terminal without
// the keyboard protocol sends them.
inline bool menuToIntroOf(PtyScreen& term, const GameEntry& game, Level level) {
  return menuToIntro(term, bytesOf(game.menuKey), levelKey(level));
}
// The same, each key tapped (pressed, then let go) as the keyboard flags in force call for.
inline bool menuToIntroTapping(PtyScreen& term, const GameEntry& game, Level level) {
  return menuToIntro(term, term.tapBytes(keyOf(game.menuKey)),
                     term.tapBytes(keyOf(KeyValue(levelKey(level)))));
}

// From the menu to a court at the slowest level.
inline void menuToSquashCourt(PtyScreen& term) {
  ASSERT_TRUE(menuToIntroOf(term, squashGame, Level::novice)) << term.dump();
  ASSERT_TRUE(introToCourt(term, "s")) << term.dump();
}
inline void menuToTennisCourt(PtyScreen& term) {
  ASSERT_TRUE(menuToIntroOf(term, tennisGame, Level::novice)) << term.dump();
  ASSERT_TRUE(introToCourt(term, bytesOf(keys::space))) << term.dump();
}

// C at the menu: the program ends with status 0 and hands the terminal back whole.
inline void quitAtTheMenu(PtyScreen& term) {
  ASSERT_TRUE(term.sendKeys(bytesOf(quitKey)));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
  EXPECT_TRUE(handedBack(term));
}

// F8 in a game, then C at the menu.
inline void leaveAndQuit(PtyScreen& term) {
  ASSERT_TRUE(term.sendKeys(kF8));
  toMenu(term);
  quitAtTheMenu(term);
}

// --- A rally held and going on ---------------------------------------------------------------

inline constexpr std::string_view kPauseLine =
    "Paused - press any key to go on, Esc or F8 to leave the game";

inline bool paused(const PtyScreen& term) {
  return term.rows() >= 25 && term.rowText(25) == std::string(10, ' ') + std::string(kPauseLine);
}

inline bool rowBlank(const PtyScreen& term, int row) {
  return term.rowText(row).empty();
}

// The court of a game with its ball in play (the squash ball, or the tennis one), and where the
// ball is.
inline CourtPlace ballInPlay(PtyScreen& term, int ballColour = kSquashBall) {
  std::optional<CourtPlace> ball;
  EXPECT_TRUE(term.waitFor([&] {
    const bool court = ballColour == kSquashBall ? squashCourtShown(term) : tennisCourtShown(term);
    return court && (ball = ballOnCourt(term, ballColour));
  })) << term.dump();
  return ball.value_or(CourtPlace{0, 0});
}

// Rows 1 to 24: the court and the status line.
inline std::vector<std::string> courtRows(const PtyScreen& term) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 24; ++row) rows.push_back(term.text(row));
  return rows;
}

// The squash paddle on these two rows and nowhere else.
inline bool paddleOn(const PtyScreen& term, int upperRow) {
  for (int row = 2; row <= 21; ++row) {
    const bool wanted = row == upperRow || row == upperRow + 1;
    if ((term.cell(row, kRightPaddle.col).glyph == kRightPaddle.glyph) != wanted) return false;
  }
  return true;
}

inline bool sameBall(const PtyScreen& term, CourtPlace place, int ballColour = kSquashBall) {
  const std::optional<CourtPlace> ball = ballOnCourt(term, ballColour);
  return ball && ball->row == place.row && ball->col == place.col;
}

// The squash score as a frame prints it, from column 9 of the status line.
inline int squashScore(const PtyScreen& term) {
  return std::stoi(term.text(24, 9, 8));
}

inline double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The game goes on: row 25 is blank again and the ball leaves the place it was held at.
inline void goesOn(PtyScreen& term, CourtPlace heldAt, int ballColour = kSquashBall) {
  EXPECT_TRUE(term.waitFor([&] { return rowBlank(term, 25); })) << term.dump();
  EXPECT_TRUE(term.waitFor([&] { return !sameBall(term, heldAt, ballColour); }, 2s)) << term.dump();
}

// The pause key (Space) in a rally: the pause line stands, and for a second and a half nothing is
// drawn. Gives where the ball was held.
inline CourtPlace pauseWithSpace(PtyScreen& term, int ballColour = kSquashBall) {
  EXPECT_TRUE(term.sendKeys(bytesOf(pauseKey)));
  EXPECT_TRUE(term.waitFor([&] { return paused(term); }, 2s)) << term.dump();
  EXPECT_EQ(term.cell(25, 11).fg, 14);
  const CourtPlace heldAt = ballInPlay(term, ballColour);
  const std::vector<std::string> court = courtRows(term);
  const std::size_t written = term.output().size();
  term.pumpFor(1500ms);
  EXPECT_EQ(term.output().size(), written) << "something was drawn during the pause";
  EXPECT_EQ(courtRows(term), court);
  return heldAt;
}

// A stopped program writes nothing that would end a wait: its state is looked at every few
// milliseconds until it shows the stop.
inline void waitUntilStopped(PtyScreen& term, pid_t pid) {
  const auto until = Clock::now() + 5s;
  while (processState(pid) != 'T' && Clock::now() < until) term.pumpFor(5ms);
  ASSERT_EQ(processState(pid), 'T') << "not stopped";
}

// The probe's fault comes at SIGUSR1. Under ThreadSanitizer, on a loaded machine, such a
// signal now and then never reaches the program's handler: the request is repeated.
inline std::optional<ExitStatus> askForTheFault(PtyScreen& term) {
  for (int ask = 0; ask < 10; ++ask) {
    if (::kill(term.pid(), SIGUSR1) != 0) break;
    if (const std::optional<ExitStatus> status = term.waitExit(1s)) return status;
  }
  return term.waitExit();
}

}  // namespace quorble::e2e
