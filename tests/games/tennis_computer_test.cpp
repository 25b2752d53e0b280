// Tennis against the computer on the headless platform: how the computer's player decides a
// frame's move from what it has seen, the hook through which anything but the keys moves a
// paddle, the levels over whole games, and the screens that say who plays.
#include "games/tennis_computer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "games/tennis_scenario.h"
#include "harness/tennis_matches.h"
#include "support/game_pictures.h"

namespace quorble::testing {
namespace {

using Frame = TennisScenario::Frame;

// A player who never waits, never misjudges and never goes the wrong way.
constexpr ComputerSkill kFlawless{.reactionFrames = 0,
                                  .reactionSpread = 0,
                                  .misjudgeRows = 0,
                                  .wrongWayChance = 0,
                                  .secondLookFrames = 0};

struct Look {
  int row, col;     // the ball as drawn
  int paddleRow;    // the computer's paddle
  PaddleMove move;  // what it should do
};

TEST(TennisComputer, JudgesWhereTheBallMeetsItsSideFromTheBallsLastTwoPlaces) {
  constexpr auto none = PaddleMove::none;
  constexpr auto up = PaddleMove::up;
  constexpr auto down = PaddleMove::down;
  struct Case {
    const char* what;
    Side side;
    ComputerSkill skill;
    std::vector<Look> looks;
  };
  ComputerSkill slow = kFlawless;
  slow.reactionFrames = 2;
  ComputerSkill wrongWay = kFlawless;
  wrongWay.wrongWayChance = 1;
  wrongWay.secondLookFrames = 2;
  // From column 70 going left the ball meets column 4 18 frames on (and from 12 going right
  // column 76); from row 11 going down it turns on row 21 and meets it on row 13.
  const Case cases[] = {
      {"going away: no move", Side::left, kFlawless, {{10, 70, 12, none}, {11, 72, 20, none}}},
      {"one look tells no way: then down to row 13",
       Side::left,
       kFlawless,
       {{10, 72, 12, none}, {11, 70, 12, down}}},
      {"the meeting row on the paddle: no move",
       Side::left,
       kFlawless,
       {{10, 72, 14, none}, {11, 70, 14, none}}},
      {"above the paddle: up", Side::left, kFlawless, {{10, 72, 16, none}, {11, 70, 16, up}}},
      {"the right side, coming from the left: row 13 again",
       Side::right,
       kFlawless,
       {{10, 8, 16, none}, {11, 12, 16, up}}},
      {"turned by the bottom strip: row 18, three frames on",
       Side::left,
       kFlawless,
       {{20, 14, 12, none}, {21, 10, 12, down}, {20, 8, 18, none}}},
      {"turned by the top strip: row 5",
       Side::left,
       kFlawless,
       {{3, 14, 12, none}, {2, 10, 12, up}, {3, 8, 6, none}}},
      // To meet row 21 the paddle goes to its lowest, 20, and tries no step beyond.
      {"a paddle at its lowest tries no further step",
       Side::left,
       kFlawless,
       {{17, 14, 18, none}, {18, 10, 18, down}, {19, 8, 20, none}}},
      {"watches for its reaction frames first",
       Side::left,
       slow,
       {{10, 72, 12, none}, {11, 70, 12, none}, {12, 66, 12, none}, {13, 62, 12, down}}},
      {"a serve starts the watching afresh",
       Side::left,
       kFlawless,
       {{10, 72, 12, none}, {11, 70, 12, down}, {5, 74, 12, none}, {6, 70, 12, down}}},
      {"a ball not where its way would take it is watched afresh",
       Side::left,
       kFlawless,
       {{10, 72, 16, none}, {11, 70, 16, up}, {10, 66, 16, none}, {9, 62, 16, up}}},
      // Read going up, the ball would meet row 11, on the paddle; two frames later it sees
      // the ball on row 13 going down, to meet row 13.
      {"reads the way wrong first, and sees it two frames later",
       Side::left,
       wrongWay,
       {{10, 72, 12, none}, {11, 70, 12, none}, {12, 66, 12, none}, {13, 62, 12, down}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chance chance(1);
    TennisComputer computer(c.side, c.skill, chance);
    for (std::size_t i = 0; i < c.looks.size(); ++i) {
      const Look& look = c.looks[i];
      EXPECT_EQ(computer.move({look.row, look.col, look.paddleRow}), look.move) << "look " << i;
    }
  }
}

// A flawless player on either side, put in through the drivers: it meets every ball, and but
// where the paddle cannot go further, on the paddle's own two rows.
TEST(TennisComputer, AFlawlessPlayerMeetsEveryBallOnItsPaddlesRows) {
  TennisScenario t(51, "3");
  Chance chance(1);
  TennisComputer left(Side::left, kFlawless, chance);
  TennisComputer right(Side::right, kFlawless, chance);
  t.run.program.drivers = {&left, &right};
  int met = 0;
  t.onFrame = [&](const Frame& f) {
    // The first crossing of the run is slower: the middle is not crossed fast before frame 3.
    if (f.frame > 30 && (f.col == 4 || f.col == 76)) {
      const int paddle = f.col == 4 ? f.leftRow : f.rightRow;
      const bool onItsRows = f.row == paddle - 1 || f.row == paddle;
      const bool atItsEnd = (f.row == 2 && paddle == 4) || (f.row == 21 && paddle == 20);
      EXPECT_TRUE(onItsRows || atItsEnd)
          << "frame " << f.frame << ", ball on row " << f.row << ", paddle at " << paddle;
      ++met;
    }
    if (f.frame == 3000) TennisScenario::stop();
  };
  t.run.run();
  EXPECT_EQ(t.run.scriptEnd, "seen enough");
  EXPECT_EQ(t.state().leftMisses + t.state().rightMisses, 0);
  EXPECT_GT(met, 100);
}

// A driver that looks at the screen each time it is asked.
class ScreenWatcher final : public PaddleDriver {
 public:
  ScreenWatcher(Side side, const HeadlessRun& run, Chance& chance)
      : side_(side), run_(run), computer_(side, computerSkill(Level::advanced), chance) {}

  PaddleMove move(const CourtSight& sight) override {
    const GameState& s = run_.program.state;
    asked.push_back(static_cast<int>(s.frameCount));
    EXPECT_EQ(run_.cell(sight.ballRow, sight.ballCol).code, 254) << "frame " << s.frameCount;
    // The paddle stands on the screen, but in the first frame of a serve, which draws it.
    if (s.serveFreeMove == 0) {
      const int column = side_ == Side::left ? 3 : 77;
      const int glyph = side_ == Side::left ? 222 : 221;
      EXPECT_EQ(run_.cell(sight.paddleRow, column).code, glyph) << "frame " << s.frameCount;
      EXPECT_EQ(run_.cell(sight.paddleRow - 1, column).code, glyph) << "frame " << s.frameCount;
    }
    return computer_.move(sight);
  }

  std::vector<int> asked;  // the frame of each call

 private:
  Side side_;
  const HeadlessRun& run_;
  TennisComputer computer_;
};

TEST(TennisComputer, IsShownTheBallAndItsPaddleAsDrawnOnceInEveryFrameThatReadsKeys) {
  TennisScenario t;
  Chance chance(5);
  ScreenWatcher left(Side::left, t.run, chance);
  ScreenWatcher right(Side::right, t.run, chance);
  t.run.program.drivers = {&left, &right};
  t.onFrame = [&](const Frame& f) {
    if (f.frame == 4000) TennisScenario::stop();
  };
  t.run.run();
  std::vector<int> readingKeys;
  for (const Frame& f : t.framesOnly()) readingKeys.push_back(f.frame);
  // The game may have ended first; else the last frame seen stopped the run in its key reads.
  if (t.run.scriptEnd == "seen enough") readingKeys.pop_back();
  EXPECT_EQ(left.asked, readingKeys);
  EXPECT_EQ(right.asked, readingKeys);
  EXPECT_GT(t.state().leftMisses + t.state().rightMisses, 0) << "no frame ended in a miss";
}

// A driver that makes one move, in the frame it is armed for, and none in the others.
struct OneMove final : PaddleDriver {
  PaddleMove what = PaddleMove::none;
  bool armed = false;
  PaddleMove move(const CourtSight&) override {
    const bool now = armed;
    armed = false;
    return now ? what : PaddleMove::none;
  }
};

TEST(TennisDrivers, ADriversMoveIsAKeyStepOfItsOwnPaddleMadeAfterTheKeys) {
  constexpr auto none = PaddleMove::none;
  constexpr auto up = PaddleMove::up;
  constexpr auto down = PaddleMove::down;
  struct Case {
    const char* what;
    bool leftwards;       // a serve from the right, after the right player's miss
    int framesOn;         // 0: the first frame of the serve
    PaddleMove leftMove;  // the left paddle's driver
    std::vector<KeyValue> keys;
    int leftRow, rightRow;  // after the frame; -1: as before it
  };
  const Case cases[] = {
      {"the serve's first frame, no move: the serve's step draws it", false, 0, none, {}, 12, 12},
      {"the serve's first frame, up, the ball going away", false, 0, up, {}, 9, 12},
      {"the serve's first frame, down, beside the right player's P", true, 0, down, {"p"}, 13, 9},
      {"Q does nothing to the driven paddle", true, 0, none, {"q"}, 12, 12},
      {"A does nothing to it either, the driver's up stands", false, 0, up, {"a", "L"}, 9, 13},
      {"a later frame, the ball coming: down", true, 2, down, {}, -1, -1},
      {"a later frame, the ball going away: the step is cancelled", false, 2, up, {}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TennisScenario t;
    OneMove driver;
    driver.what = c.leftMove;
    t.run.program.drivers.left = &driver;
    const std::optional<Frame> before = t.runToAFrameAfterServe(c.leftwards, c.framesOn, [&] {
      driver.armed = true;
      t.press(c.keys);
    });
    ASSERT_TRUE(before);
    const GameState& s = t.state();
    const int moved = c.leftMove == down && c.leftwards ? 2 : 0;
    EXPECT_EQ(s.leftPaddleRow, c.leftRow < 0 ? before->leftRow + moved : c.leftRow);
    EXPECT_EQ(s.rightPaddleRow, c.rightRow < 0 ? before->rightRow : c.rightRow);
    EXPECT_EQ(s.leftPaddleStep, 0);
    EXPECT_EQ(t.rowsShowing(3, 222), (std::vector<int>{static_cast<int>(s.leftPaddleRow) - 1,
                                                       static_cast<int>(s.leftPaddleRow)}));
  }
}

TEST(TennisDrivers, EscAndTheFrameOfADriversMoveLeaveTheGameWithoutTheMove) {
  TennisScenario t;
  OneMove driver;
  driver.what = PaddleMove::up;
  t.run.program.drivers.left = &driver;
  std::optional<Frame> escFrame;
  t.onFrame = [&](const Frame& f) {
    if (f.frame == 5) {
      escFrame = f;
      driver.armed = true;
      t.press(keys::escape);
    }
  };
  t.run.run();
  ASSERT_TRUE(escFrame);
  // The step was set before the frame's delay, and the game left after it, undrawn.
  EXPECT_EQ(t.state().leftPaddleStep, -2);
  EXPECT_EQ(t.state().leftPaddleRow, escFrame->leftRow);
  EXPECT_EQ(t.run.platform.delayPasses() - escFrame->passes, 40u);
  EXPECT_EQ(t.text(13, 27, 27), "A -- TENNIS for TWO PLAYERS");
}

TEST(TennisAgainstTheComputer, TheOnePlayerHasTheCursorKeysToo) {
  struct Case {
    ComputerSides computer;
    KeyValue key;
    int rightRow;  // after the first frame of the first serve
  };
  const Case cases[] = {
      {ComputerSides::left, keys::cursorUp, 9},
      {ComputerSides::left, keys::cursorDown, 13},
      {ComputerSides::left, "P", 9},
      {ComputerSides::none, keys::cursorUp, 12},
      {ComputerSides::none, keys::cursorDown, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.computer == ComputerSides::none ? "two players, " : "")
                                      << (c.key == keys::cursorUp     ? "up"
                                          : c.key == keys::cursorDown ? "down"
                                                                      : c.key));
    TennisScenario t;
    t.run.program.computerSides = c.computer;
    t.onFrame = [&](const Frame& f) {
      if (f.frame == 1) t.press(c.key);
      if (f.frame == 2) TennisScenario::stop();
    };
    t.run.run();
    EXPECT_EQ(t.state().rightPaddleRow, c.rightRow);
  }
}

double shareReturned(const harness::SideTally& t) {
  return static_cast<double>(t.returned) / t.arrived();
}

TEST(TennisComputerLevels, ReturnsRiseFromNoviceToProAndNoLevelReturnsEveryBall) {
  constexpr int games = 30;
  for (const harness::RightPlayer right :
       {harness::RightPlayer::computer, harness::RightPlayer::still}) {
    SCOPED_TRACE(right == harness::RightPlayer::still ? "against a player who never moves"
                                                      : "against itself");
    std::vector<double> shares;
    for (Level level : {Level::novice, Level::advanced, Level::pro}) {
      const harness::MatchesResult r = harness::playMatches(level, right, games);
      EXPECT_GT(r.left.missed, 0) << levelName(level);
      // It plays: a paddle left where it stands meets a ball in five.
      EXPECT_GT(shareReturned(r.left), 0.5) << levelName(level);
      shares.push_back(shareReturned(r.left));
    }
    EXPECT_LT(shares[0], shares[1]);
    EXPECT_LT(shares[1], shares[2]);
  }
  // A machine too slow for levels gets the Advanced player, seed for seed the same games.
  const harness::MatchesResult advanced =
      harness::playMatches(Level::advanced, harness::RightPlayer::computer, 5);
  const harness::MatchesResult oneSpeed =
      harness::playMatches(Level::oneSpeed, harness::RightPlayer::computer, 5);
  EXPECT_EQ(oneSpeed.left.returned, advanced.left.returned);
  EXPECT_EQ(oneSpeed.right.returned, advanced.right.returned);
  EXPECT_EQ(oneSpeed.frames, advanced.frames);
}

// The frames of a whole game of the computer against itself, its own chance seeded so.
std::vector<std::array<int, 8>> gameOfTwoComputers(std::uint64_t seed) {
  TennisScenario t(51, "2");
  t.run.program.computerSides = ComputerSides::both;
  t.run.program.computerChance = Chance(seed);
  t.run.run();
  EXPECT_EQ(t.run.scriptEnd, "waiting for a key with none left in the script");
  std::vector<std::array<int, 8>> frames;
  for (const Frame& f : t.frames) {
    frames.push_back({f.frame, f.col, f.row, f.leftRow, f.rightRow, f.leftMisses, f.rightMisses,
                      static_cast<int>(f.passes)});
  }
  return frames;
}

TEST(TennisAgainstTheComputer, TheSameGameFromTheSameStartGivesTheSameFrames) {
  const auto first = gameOfTwoComputers(7);
  EXPECT_GT(first.size(), 500u);
  EXPECT_EQ(gameOfTwoComputers(7), first);
  EXPECT_NE(gameOfTwoComputers(8), first);
}

TEST(TennisAgainstTheComputer, EveryServeIsTheOneTheGameWouldMakeWithoutIt) {
  TennisScenario t;
  t.run.program.computerSides = ComputerSides::left;
  std::vector<int> serveRows;
  t.onFrame = [&](const Frame& f) {
    // The serve's first frame has moved the ball one row on.
    if (f.afterServe) serveRows.push_back(f.row - f.stepRow);
  };
  t.run.run();
  const GameState& s = t.state();
  ASSERT_EQ(serveRows.size(), static_cast<std::size_t>(s.leftMisses + s.rightMisses));
  // The console's random source, as the run left it, picks serves and nothing else.
  RandomSource random;
  random.reseed(333);
  for (std::size_t i = 0; i < serveRows.size(); ++i) {
    EXPECT_EQ(serveRows[i], static_cast<int>(random.nextUnit() * 16.0f) + 3) << "serve " << i;
  }
  EXPECT_EQ(t.run.console.random().state(), random.state());
}

TEST(TennisAgainstTheComputer, TheMenuTheIntroAndTheWinnersMessageSayWhoPlays) {
  struct Case {
    const char* what;
    ComputerSides computer;
    bool rightFollows;  // else the right paddle stays where the serve puts it
    const char* menuLine;
    ScreenTexts intro;
  };
  const Case cases[] = {
      {"against the computer, the player following the ball", ComputerSides::left, true,
       "A -- TENNIS against the COMPUTER", tennisAgainstComputerIntroScreen()},
      {"against the computer, the player still", ComputerSides::left, false,
       "A -- TENNIS against the COMPUTER", tennisAgainstComputerIntroScreen()},
      {"the computer on both sides", ComputerSides::both, false, "A -- TENNIS for TWO COMPUTERS",
       tennisTwoComputersIntroScreen()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TennisScenario t;
    t.run.program.computerSides = c.computer;
    std::string menuLine;
    bool introSeen = false;
    t.onAnyPresent = [&] {
      if (menuLine.empty() && t.run.screen().width() == 80 && t.text(15, 27, 4) == "B --") {
        menuLine = t.text(13, 27, static_cast<int>(std::string(c.menuLine).size()) + 1);
      }
      if (!introSeen && t.run.screen().width() == 40 && t.text(18, 4, 5) == "Press") {
        introSeen = true;
        EXPECT_TRUE(showsOnly(seen(t.run.screen()), c.intro));
      }
    };
    t.onFrame = [&](const Frame& f) {
      if (!c.rightFollows || f.afterServe || f.miss || f.stepCol < 0) return;
      if (f.row < f.rightRow - 1) t.press("p");
      if (f.row > f.rightRow) t.press("l");
    };
    t.run.run();
    EXPECT_EQ(menuLine, std::string(c.menuLine) + " ");
    EXPECT_TRUE(introSeen);
    const GameState& s = t.state();
    ASSERT_TRUE(s.leftMisses == 15 || s.rightMisses == 15);
    const bool leftWon = s.rightMisses == 15;
    std::string banner;
    int column = 0;
    if (c.computer == ComputerSides::left) {
      banner = leftWon ? "C O M P U T E R   W I N S !" : "Y O U   W I N !";
      column = leftWon ? 27 : 33;
      EXPECT_EQ(leftWon, !c.rightFollows);
    } else {
      banner = leftWon ? "L E F T   C O M P U T E R   W I N S !"
                       : "R I G H T   C O M P U T E R   W I N S !";
      column = leftWon ? 22 : 21;
    }
    EXPECT_EQ(t.text(12, column, static_cast<int>(banner.size())), banner);
    EXPECT_EQ(t.cell(12, column).foreground, 13);
    EXPECT_EQ(t.text(24, 27, 26), "Press any key to continue.");
  }
}

TEST(TennisAgainstTheComputer, ItsPlayersLeaveWithTheGameAndComeBackWithTheNext) {
  TennisScenario t;
  t.run.program.computerSides = ComputerSides::left;
  // After Esc the menu: "a" again, and a key to start.
  t.run.platform.typeWhenIdle("a ");
  int game = 1;
  bool driversGoneAtTheMenu = false;
  std::optional<int> firstLeftRow;
  bool leftMovedInTheSecond = false;
  bool driversInTheSecond = false;
  t.onAnyPresent = [&] {
    if (game == 2 && t.run.screen().width() == 80 && t.text(13, 27, 4) == "A --") {
      driversGoneAtTheMenu =
          t.run.program.drivers.left == nullptr && t.run.program.drivers.right == nullptr;
    }
  };
  t.onFrame = [&](const Frame& f) {
    if (game == 1 && f.frame == 5) {
      game = 2;
      t.press(keys::escape);
    } else if (game == 2 && f.frame > 5 && !f.afterServe) {
      driversInTheSecond = t.run.program.drivers.left != nullptr;
      if (!firstLeftRow) firstLeftRow = f.leftRow;
      if (f.leftRow != *firstLeftRow) {
        leftMovedInTheSecond = true;
        TennisScenario::stop();
      }
    }
  };
  t.run.run();
  EXPECT_TRUE(driversGoneAtTheMenu);
  EXPECT_TRUE(driversInTheSecond);
  EXPECT_TRUE(leftMovedInTheSecond) << "no computer in the second game";
}

}  // namespace
}  // namespace quorble::testing
