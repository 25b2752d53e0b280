// Thirty games in one run on the headless platform: squash and tennis, played out with paddle
// keys or without, abandoned by F8 or Esc in the rally, by F8 on the intro screen and at the
// end prompt, at all three levels. Every return to the menu finds the console and the game
// record as sane as the first time, and the heap no larger.
#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "games/game_entries.h"
#include "games/levels.h"
#include "games/rally_pause.h"
#include "support/headless_run.h"

namespace quorble::testing {
namespace {

enum class Ending { playedOut, f8InRally, escInRally, f8OnIntro, f8AtEndPrompt };

struct Game {
  const GameEntry* entry;
  const LevelChoice* level;
  Ending ending;
};

constexpr int kGames = 30;
constexpr int kSpeedCount = 100;  // above 50: the level screen is offered
constexpr int kFramesBeforeLeaving = 40;

std::vector<Game> soakPlan() {
  constexpr std::array<Ending, 5> endings = {Ending::playedOut, Ending::f8InRally,
                                             Ending::escInRally, Ending::f8OnIntro,
                                             Ending::f8AtEndPrompt};
  std::vector<Game> games;
  for (int i = 0; i < kGames; ++i) {
    games.push_back(Game{i % 2 == 0 ? &squashGame : &tennisGame, &levelChoices[i % 3],
                         endings[(i / 2) % endings.size()]});
  }
  return games;
}

// What the menu finds each time it is shown.
struct MenuVisit {
  std::size_t queuedKeys;
  KeyboardInput::TrapState trap;
  bool pressRemembered;
  bool breakFlag;
  std::int64_t toneEndsAfterNow;  // nanoseconds a tone still sounds, at most
  std::size_t tonesSinceLastVisit;
  // The game record's numbers, and the lengths of its texts.
  float speedCount, delayBase, frameCount, squashScore, leftMisses, rightMisses;
  Level level;
  float ballCol, ballRow, ballStepCol, ballStepRow, rightPaddleRow;
  std::size_t promptKey, firstKey, secondKey;
  long long heapInUse;  // bytes, the headless platform's tone record left out
};

TEST(Soak, ThirtyGamesInARowLeaveNothingBehind) {
  const std::vector<Game> plan = soakPlan();
  HeadlessRun run;
  run.platform.setSpeedCount(kSpeedCount);
  run.platform.setLimit(24LL * 3600 * seconds);
  for (const Game& game : plan) {
    run.platform.keyWhenIdle(game.entry->menuKey.typed());
    run.platform.keyWhenIdle(KeyValue(game.level->key));
    if (game.ending == Ending::f8OnIntro) {
      run.platform.f8WhenIdle();
      continue;
    }
    run.platform.keyWhenIdle("x");                                        // the start prompt
    if (game.ending == Ending::playedOut) run.platform.keyWhenIdle("x");  // the end prompt
    if (game.ending == Ending::f8AtEndPrompt) run.platform.f8WhenIdle();
  }
  run.platform.keyWhenIdle(quitKey.typed());

  std::vector<MenuVisit> visits;
  visits.reserve(kGames + 1);
  bool onMenu = false;
  int framesThisGame = 0;
  float lastFrame = 0;
  std::size_t tonesSeen = 0;
  run.platform.onPresent = [&](const TextScreen&) {
    const GameState& s = run.state();
    const bool menu = run.text(20, 24, 32) == "Select game or press F8 to exit.";
    if (menu && !onMenu) {
      // The heap first, before this visit's own record is made.
      const auto& tones = run.platform.tones();
      const long long heapInUse =
          static_cast<long long>(mallinfo2().uordblks) -
          static_cast<long long>(tones.capacity() * sizeof(HeadlessPlatform::ToneRecord));
      KeyboardInput& keys = run.console.keyboard();
      visits.push_back(MenuVisit{keys.queuedKeys(),
                                 keys.trapState(),
                                 keys.pressRemembered(),
                                 keys.breakFlag(),
                                 run.console.tones().endsAt() - run.platform.now(),
                                 tones.size() - tonesSeen,
                                 s.speedCount,
                                 s.delayBase,
                                 s.frameCount,
                                 s.squashScore,
                                 s.leftMisses,
                                 s.rightMisses,
                                 s.level,
                                 s.ballCol,
                                 s.ballRow,
                                 s.ballStepCol,
                                 s.ballStepRow,
                                 s.rightPaddleRow,
                                 s.promptKey.size(),
                                 s.firstKey.size(),
                                 s.secondKey.size(),
                                 heapInUse});
      tonesSeen = tones.size();
      framesThisGame = 0;
    }
    onMenu = menu;
    if (s.frameCount == lastFrame) return;
    lastFrame = s.frameCount;
    ++framesThisGame;
    const std::size_t gameIndex = visits.size() - 1;
    if (gameIndex >= plan.size()) return;
    const Game& game = plan[gameIndex];
    KeyboardInput& keys = run.platform.keyboard();
    if (framesThisGame == kFramesBeforeLeaving && game.ending == Ending::f8InRally) {
      keys.pressF8();
    } else if (framesThisGame == kFramesBeforeLeaving && game.ending == Ending::escInRally) {
      keys.pressKey(abandonKey);
    } else if (game.ending == Ending::playedOut && gameIndex % 4 == 0) {
      // Now and then a paddle key, read by this very frame.
      const LetterKey squashKeys[] = {squashUpKey, squashDownKey};
      const LetterKey tennisKeys[] = {leftPlayerUp, rightPlayerUp, leftPlayerDown, rightPlayerDown};
      if (framesThisGame % 5 == 0) {
        const LetterKey key = game.entry == &squashGame ? squashKeys[framesThisGame / 5 % 2]
                                                        : tennisKeys[framesThisGame / 5 % 4];
        keys.pressKey(key.typed());
      }
    }
  };

  run.run();
  EXPECT_EQ(run.scriptEnd, "");
  ASSERT_EQ(run.status, 0) << run.scriptEnd;
  EXPECT_TRUE(run.platform.closedNormally());
  ASSERT_EQ(visits.size(), static_cast<std::size_t>(kGames + 1));

  float lastFrameCount = -1;
  for (std::size_t i = 0; i < visits.size(); ++i) {
    const MenuVisit& v = visits[i];
    SCOPED_TRACE("menu shown for the " + std::to_string(i + 1) + ". time");
    EXPECT_EQ(v.queuedKeys, 0u);
    EXPECT_EQ(v.trap, KeyboardInput::TrapState::watching);
    EXPECT_FALSE(v.pressRemembered);
    EXPECT_FALSE(v.breakFlag);
    // At most the 50 Hz tone of a miss (five ticks) is still sounding.
    EXPECT_LE(v.toneEndsAfterNow, ToneGenerator::nanosOf(5 * 32));
    EXPECT_LE(v.tonesSinceLastVisit, 2000u);
    EXPECT_EQ(v.speedCount, kSpeedCount);
    EXPECT_GE(v.frameCount, lastFrameCount);
    lastFrameCount = v.frameCount;
    if (i == 0) continue;
    const Game& game = plan[i - 1];
    EXPECT_GE(v.leftMisses, 0);
    EXPECT_LE(v.leftMisses, 15);
    EXPECT_GE(v.rightMisses, 0);
    EXPECT_LE(v.rightMisses, 15);
    if (game.ending == Ending::playedOut || game.ending == Ending::f8AtEndPrompt) {
      EXPECT_EQ(std::max(v.leftMisses, v.rightMisses), 15);
    }
    const LevelChoice& level = *game.level;
    EXPECT_FLOAT_EQ(v.delayBase, kSpeedCount * level.speedFactor);
    EXPECT_EQ(v.level, level.level);
    if (game.ending != Ending::f8OnIntro) {
      EXPECT_GE(v.ballCol, 2);
      EXPECT_LE(v.ballCol, 78);
      EXPECT_GE(v.ballRow, 2);
      EXPECT_LE(v.ballRow, 21);
      EXPECT_EQ(std::abs(v.ballStepCol), 2);
      EXPECT_EQ(std::abs(v.ballStepRow), 1);
      EXPECT_GE(v.rightPaddleRow, 4);
      EXPECT_LE(v.rightPaddleRow, 20);
    }
    EXPECT_GE(v.squashScore, 0);
    EXPECT_LE(v.promptKey, 2u);
    EXPECT_LE(v.firstKey, 2u);
    EXPECT_LE(v.secondKey, 2u);
  }
  // Squash's score is never reset and only counts time: ten points a second at most.
  EXPECT_LE(visits.back().squashScore,
            10.0f * static_cast<float>(run.platform.now() / seconds) + 10.0f);
  // Every game kind has been through once before the fifth menu: from there on the heap in
  // use stays where it was.
  for (std::size_t i = 5; i < visits.size(); ++i) {
    EXPECT_LE(visits[i].heapInUse - visits[4].heapInUse, 256)
        << "bytes more in use at the menu shown for the " << i + 1 << ". time";
  }
}

}  // namespace
}  // namespace quorble::testing
