/*
 * Plays a second squash game in its own terminal and tries to make it end together with the main
 * one. endTogether pauses the main rally, brings the second game to its last misses with the ball
 * near the same column, then lets the main ball go too. toCourt starts the program and sets the
 * watch that fills ending_, which awaitEnd and endTogether read. The other methods work on that
 * terminal, so toCourt comes first.
 */
#include "second_game.h"

#include "games/game_entries.h"
#include "games/levels.h"
#include "games/rally_pause.h"
#include "harness/game_screens.h"
#include "harness/terminal_keys.h"
#include "shell/entry.h"

namespace quorble::storm {

SecondGame::SecondGame(Storm& storm, int level)
    : storm_(storm), level_(level), player_(Court::squash, 2, false) {}

bool SecondGame::toCourt() {
  harness::StartOptions options = harness::plainTerminal();
  // This puts the second game's score table in the storm's ScoreFolder, so a fault applied there
  // meets its save as well.
  options.env["XDG_STATE_HOME"] = storm_.folder.stateHome();
  options.args = {"--mute"};
  term_.start(storm_.options.binary, options);
  // Noted before the first wait, so a game that does not reach its court is on the list too.
  storm_.games.push_back(term_.pid());
  // Each step runs only if the one before it succeeded. Levels count from 1, so level 1 picks
  // levelChoices[0].
  if (!term_.waitFor([&] { return harness::menuShown(term_); }, harness::kTitleWithin) ||
      !harness::menuToIntro(term_, harness::bytesOf(squashGame.menuKey),
                            levelKey(levelChoices[level_ - 1].level)) ||
      !harness::introToCourt(term_, "s")) {
    return false;
  }
  // The row, score and time are taken in the watch itself, as soon as the end screen is
  // recognised, so the time does not depend on when a caller next looks.
  term_.watchFor([this, ending = ending_] {
    if (!gameOverShown(term_, Court::squash)) return false;
    ending->seen = true;
    ending->row25 = term_.rowText(25);
    ending->score = std::stoi(term_.text(24, 9, 8));
    ending->at = Clock::now();
    return true;
  });
  return true;
}

void SecondGame::pump(milliseconds within) {
  // The condition never holds; it is there to let the player see the screen and act while the time
  // runs.
  term_.waitFor(
      [&] {
        player_.look(term_);
        return false;
      },
      within);
}

bool SecondGame::awaitEnd(milliseconds within) {
  return term_.waitFor(
      [&] {
        player_.look(term_);
        return ending_->seen;
      },
      within);
}

int SecondGame::misses() const {
  try {
    // A field without a number makes stoi throw, and the -1 then fails the test for fourteen
    // misses.
    return std::stoi(term_.text(24, 75, 6));
  } catch (...) {
    return -1;
  }
}

void SecondGame::quit(Report& report) {
  // The key answers the end screen's prompt, so quit belongs after the game's end.
  term_.sendKeys("k", harness::kAppearWithin, false);
  const bool menu = term_.waitFor([&] { return harness::menuShown(term_); }, harness::kTitleWithin);
  term_.sendKeys(harness::bytesOf(quitKey), harness::kAppearWithin, false);
  const auto status = term_.waitExit(5000ms);
  report.check("second game: ends with status 0, the terminal handed back",
               menu && status == harness::ExitStatus::exited(0) &&
                   term_.modeNow() == term_.modeAtStart() && !term_.altScreen() &&
                   term_.cursorVisible(),
               term_.dump());
}

namespace {

// False while no ball is known. Both limits count: for column 30, endTogether's 27 to 33 are
// accepted.
bool rightward(const Player& player, int from, int to) {
  const auto& ball = player.ball();
  return ball && ball->stepCol > 0 && ball->at.col >= from && ball->at.col <= to;
}

}  // namespace

std::unique_ptr<SecondGame> endTogether(Stage& stage, int level) {
  Report& report = stage.storm.report;
  Player& mainPlayer = *stage.player;
  // The main rally paused with its ball on its way to the paddle, mid-court.
  const auto until = Clock::now() + 120s;
  while (!stage.over() && !rightward(mainPlayer, 20, 50) && Clock::now() < until) {
    stage.play(5ms);
  }
  // The loop also ends on time running out, so the position is tested again. Returning here leaves
  // the main rally unpaused.
  if (stage.over() || !rightward(mainPlayer, 20, 50)) return nullptr;
  stage.term.sendKeys(stage.tap(pauseKey), harness::kAppearWithin, false);
  // Stays 0 if the pause does not show, the main game ends or no ball is found; the second game is
  // then not started, though its object is still returned.
  int column = 0;
  if (stage.term.waitFor([&] { return pausedShown(stage.term) || stage.over(); }, 3000ms) &&
      !stage.over()) {
    column = harness::ballOnCourt(stage.term, harness::kSquashBall)
                 .value_or(harness::CourtPlace{0, 0})
                 .col;
  }
  auto second = std::make_unique<SecondGame>(stage.storm, level);
  bool lined = false;
  const bool started = column > 0 && second->toCourt();
  if (column > 0 &&
      report.check("second game: to its court", started,
                   second->term().pid() > 0 ? second->term().dump() : std::string("not started"))) {
    // Played to its fourteenth miss, every ball let go, until its ball comes to that column.
    second->player().letGo(true);
    const auto waitUntil = Clock::now() + 300s;
    // Waiting also stops if the second game ends early, in which case lined stays false and no
    // fault is counted.
    while (Clock::now() < waitUntil && !second->ending().seen &&
           !(second->misses() >= 14 && rightward(second->player(), column - 3, column + 3))) {
      second->pump(2ms);
    }
    lined = !second->ending().seen && second->misses() >= 14;
  }
  // Set before the rally goes on, so the main player does not return the ball that was held in
  // mid-court.
  mainPlayer.letGo(true);
  if (pausedShown(stage.term))
    stage.term.sendKeys(stage.harmlessKey(), harness::kAppearWithin, false);
  if (lined) report.injected("a second game ending at the same moment");
  return second;
}

}  // namespace quorble::storm
