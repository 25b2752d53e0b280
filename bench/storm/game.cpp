#include "game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "faults.h"
#include "games/game_entries.h"
#include "games/levels.h"
#include "harness/game_screens.h"
#include "pace_design.h"
#include "pacing_figures.h"
#include "second_game.h"

namespace quorble::storm {

namespace {

constexpr Level kLevels[] = {Level::novice, Level::advanced, Level::pro};
// No game of the storm's players lasts this long; one that does has stopped ending.
constexpr auto kLongestGame = 20min;

std::string percent(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f%%", (ratio - 1) * 100);
  return text;
}

void menuFaults(Stage& stage, const GamePlan& plan) {
  const Clock::time_point menuAt = Clock::now();
  for (const FaultAt& fault : plan.atMenu) {
    const auto due = menuAt + milliseconds(fault.afterMs);
    if (due > Clock::now()) {
      stage.term.pumpFor(std::chrono::duration_cast<milliseconds>(due - Clock::now()));
    }
    inject(stage, fault);
  }
  stage.storm.awaitServer();
}

// The game's key and level at the menu, the start key at its intro screen.
void intoTheGame(Stage& stage, const GamePlan& plan) {
  const LetterKey gameKey = (plan.squash ? squashGame : tennisGame).menuKey;
  const KeyValue level(levelKey(kLevels[plan.level - 1]));
  if (!harness::menuToIntro(stage.term, stage.tap(gameKey), stage.tap(level))) {
    // A key may find the key queue still full of a flood: a player would press it again.
    if (!harness::menuShown(stage.term) ||
        !harness::menuToIntro(stage.term, stage.tap(gameKey), stage.tap(level))) {
      stage.fatal("no intro screen after the game's key\n" + stage.term.dump());
    }
  }
}

void watchTheEnd(Stage& stage) {
  auto ending = std::make_shared<Stage::Ending>();
  stage.ending = ending;
  PtyScreen& term = stage.term;
  const Court court = stage.court;
  term.watchFor([&term, ending, court] {
    if (!gameOverShown(term, court)) return false;
    ending->seen = true;
    ending->row25 = term.rowText(25);
    try {
      ending->score = std::stoi(term.text(24, 9, 8));
    } catch (...) {
      ending->score = -1;
    }
    ending->at = Clock::now();
    return true;
  });
}

void checkPace(Stage& stage, const GamePlan& plan) {
  const PaceMeter::Periods periods = stage.pace.measure(stage.term);
  const double design = bench::designMs(plan.squash ? squashGame : tennisGame,
                                        stage.storm.speedCount, kLevels[plan.level - 1]);
  char seen[200];
  std::snprintf(seen, sizeof seen,
                "median %.2f ms for %.2f ms (%s) over %zu frames, at speedCount %.0f (the highest "
                "measured here)",
                periods.medianMs, design, percent(periods.medianMs / design).c_str(), periods.count,
                stage.storm.speedCount);
  stage.storm.report.note(std::string(plan.squash ? "squash" : "tennis") + " level " +
                          std::to_string(plan.level) + ": " + seen + ", load average " +
                          Report::load());
  if (periods.count < 30) return;  // too little play left alone to tell
  stage.storm.report.check("pace: each game's frame period within 1% of the design",
                           std::abs(periods.medianMs / design - 1) <= 0.01, seen);
}

// Row 25 against what the folder let the game do, and the table against every score shown kept.
void checkScore(Stage& stage, const GamePlan& plan, const Stage::Ending& ending,
                const std::optional<std::string>& tableBefore, bool mainGame, bool checkPlace) {
  Storm& storm = stage.storm;
  Report& report = storm.report;
  const Level level = kLevels[plan.level - 1];
  const ScoreLine line = readScoreLine(ending.row25);
  if (storm.folder.applied() != FolderFault::none) {
    report.check("scores: a score not kept says why on row 25",
                 line.kind == ScoreLine::Kind::notKept &&
                     line.reason.ends_with(storm.folder.expectedReason()),
                 ending.row25);
    report.check("scores: a table that could not be written is left as it was",
                 storm.folder.tableText() == tableBefore, storm.folder.tableText().value_or(""));
    if (mainGame) {
      ++stage.notKept;
      stage.lastReason = storm.folder.expectedReason();
    }
    return;
  }
  const bool kept = line.kind == ScoreLine::Kind::newBest || line.kind == ScoreLine::Kind::best;
  if (!report.check("scores: a game over keeps its score", kept && ending.score >= 0,
                    ending.row25)) {
    return;
  }
  if (checkPlace) {
    const int place = storm.scores.placeOf(level, ending.score);
    report.check("scores: the place row 25 shows is the table's",
                 line.kind == ScoreLine::Kind::newBest ? line.place == place : place == 0,
                 ending.row25 + " (" + std::to_string(place) + " by the scores shown kept)");
  }
  storm.scores.kept(level, ending.score);
}

void arriveAtTheMenu(Stage& stage) {
  if (!stage.term.waitFor([&] { return harness::menuShown(stage.term); }, harness::kTitleWithin)) {
    stage.fatal("no menu after the game\n" + stage.term.dump());
  }
  stage.phase = Phase::menu;
  stage.player.reset();
  stage.expectWhole("the title after a game");
}

}  // namespace

void restAtTheMenu(Stage& stage) {
  const Clock::time_point menuAt = Clock::now();
  // Nothing to read meanwhile: the game waits at its menu. Other work on the machine only ever
  // lowers a measurement (it takes time from the steps counted): the highest so far comes
  // closest to the machine's speed, at which the game's frames are designed.
  Storm& storm = stage.storm;
  storm.speedCount = std::max<double>(storm.speedCount, bench::measurePacing(3).speedCount);
  const auto rested = Clock::now() - menuAt;
  if (rested < 3000ms)
    stage.term.pumpFor(std::chrono::duration_cast<milliseconds>(3000ms - rested));
  // The last tone was seconds ago (the message flew in, the title measured the speed).
  stage.storm.sound->expect(SoundWatch::Rule::noneAtAll, menuAt, Clock::now(),
                            "the menu waiting after a game");
  stage.flat.sample(stage.storm.report, stage.game);
}

void playGame(Stage& stage, int index, const GamePlan& plan) {
  Storm& storm = stage.storm;
  Report& report = storm.report;
  report.at("session " + std::to_string(stage.index) + ", game " + std::to_string(index));
  stage.phase = Phase::menu;
  menuFaults(stage, plan);

  stage.court = plan.squash ? Court::squash : Court::tennis;
  intoTheGame(stage, plan);
  if (!harness::introToCourt(stage.term, stage.harmlessKey())) {
    stage.fatal("no court after the start key\n" + stage.term.dump());
  }
  stage.phase = Phase::rally;
  stage.player =
      std::make_unique<Player>(stage.court, plan.returnsInARow, stage.plan.keyboardProtocol);
  watchTheEnd(stage);
  report.gamePlayed(plan.squash);
  stage.pace = PaceMeter();
  stage.pace.leftAlone(stage.term.output().size());

  // What waits for the game's end: the score folder as the plan has it, from the start.
  const std::optional<std::string> tableBefore = storm.folder.tableText();
  if (plan.folder != FolderFault::none) {
    std::string why;
    if (storm.folder.apply(plan.folder, why)) {
      report.injected(plan.folder == FolderFault::readOnly ? "score folder read-only"
                                                           : "score folder on a full disk");
    } else {
      report.note("score folder left as it is: " + why);
    }
  }

  const Clock::time_point courtAt = Clock::now();
  std::unique_ptr<SecondGame> second;
  // The second game is read beside this one only while it lives.
  struct Beside {
    Stage& stage;
    ~Beside() { stage.alongside = nullptr; }
  } beside{stage};
  std::size_t next = 0;
  while (!stage.over()) {
    if (Clock::now() - courtAt > kLongestGame) stage.fatal("the game never ended");
    const int misses = stage.misses();
    if (plan.secondGame && !second && misses >= 14) {
      stage.pace.disturbed(stage.term.output().size());
      second = endTogether(stage, plan.level);
      if (second) stage.alongside = [&second] { second->pump(1ms); };
      stage.play(60s);
      continue;
    }
    if (next < plan.inRally.size() &&
        Clock::now() >= courtAt + milliseconds(plan.inRally[next].afterMs)) {
      if (misses >= 0 && misses < 13) inject(stage, plan.inRally[next]);
      ++next;
      continue;
    }
    stage.play(50ms);
  }
  stage.pace.disturbed(stage.term.output().size());
  storm.awaitServer();

  // Once over: the pace, the score, the table.
  checkPace(stage, plan);
  if (plan.squash) {
    checkScore(stage, plan, *stage.ending, tableBefore, true, !second);
    if (second) {
      // Its last miss comes with the main game's, or a ball later where its paddle, kept away,
      // still met one: a few balls' time, then its fly-in.
      second->awaitEnd(30s);
      if (report.check("second game: came to its end", second->ending().seen,
                       second->term().dump())) {
        const auto apart =
            std::chrono::duration_cast<milliseconds>(second->ending().at - stage.ending->at);
        report.note("two games ended " + std::to_string(std::abs(apart.count())) +
                    " ms apart (their score lines on row 25)");
        checkScore(stage, plan, second->ending(), tableBefore, false, false);
      }
      stage.alongside = nullptr;
      second->quit(report);
    }
    checkTable(report, storm.folder.tableText(), storm.scores);
  }
  storm.folder.undo();

  stage.term.sendKeys(stage.harmlessKey(), harness::kAppearWithin, false);
  arriveAtTheMenu(stage);
  restAtTheMenu(stage);
  storm.judgeSound();
}

}  // namespace quorble::storm
