// The pointer in a game on the headless platform: watched while a rally runs and only then,
// however the rally is left; its place is the console's to read, and never one of a frame's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "games/rally_pause.h"
#include "squash_scenario.h"
#include "tennis_scenario.h"

namespace quorble::testing {
namespace {

// When the pointer was watched: before the first frame, in the frames, after the rally left.
struct Watched {
  bool beforeTheRally = false;
  std::vector<bool> inFrames;
  bool afterwards = false;
  int changes = 0;
};

// Plays a game's rally for a few frames, then leaves it by leaveKey (Esc) or lets F8 come, and
// sees the title again.
template <typename Scenario>
Watched watchAGame(Scenario& game, const KeyValue& leaveKey) {
  Watched watched;
  bool started = false;
  game.onAnyPresent = [&] {
    if (!started && game.frames.empty())
      watched.beforeTheRally = game.run.platform.pointerWatched();
  };
  game.onFrame = [&](const auto& f) {
    started = true;
    watched.inFrames.push_back(game.run.platform.pointerWatched());
    if (f.frame == 20) {
      if (leaveKey.empty()) {
        game.run.platform.f8At(game.run.platform.now());
      } else {
        game.press(leaveKey);
      }
    }
  };
  game.run.run();
  watched.afterwards = game.run.platform.pointerWatched();
  watched.changes = game.run.platform.pointerWatchChanges();
  return watched;
}

// Watched from the rally's first frame to its last only, once on and once off, and the menu
// back (its last line on row 20).
void expectWatchedInTheRallyOnly(const Watched& w, const std::string& row20) {
  EXPECT_FALSE(w.beforeTheRally);
  ASSERT_GE(w.inFrames.size(), 20u);
  EXPECT_EQ(std::count(w.inFrames.begin(), w.inFrames.end(), false), 0);
  EXPECT_FALSE(w.afterwards);
  EXPECT_EQ(w.changes, 2);
  EXPECT_TRUE(row20.starts_with("Select game or press F8 to exit.")) << row20;
}

TEST(PointerWatch, WatchedInTheRallyOnlyHoweverItIsLeft) {
  for (const bool byEsc : {true, false}) {
    SCOPED_TRACE(byEsc ? "Esc" : "F8");
    const KeyValue leave = byEsc ? abandonKey : KeyValue();
    SquashScenario squash;
    const Watched inSquash = watchAGame(squash, leave);
    expectWatchedInTheRallyOnly(inSquash, squash.text(20, 24));
    TennisScenario tennis;
    const Watched inTennis = watchAGame(tennis, leave);
    expectWatchedInTheRallyOnly(inTennis, tennis.text(20, 24));
  }
}

// The pointer's moves reach the console's place as they come; no frame reads one as a key, and
// the rally goes on as without them (the ball's frames the same).
TEST(PointerWatch, ThePlaceIsTheConsolesAndNoFrameReadsItAsAKey) {
  const auto play = [](bool withPointer) {
    SquashScenario game;
    std::vector<std::optional<PointerPlace>> places;
    std::vector<float> rows;
    game.onFrame = [&](const SquashFrame& f) {
      // From frame 10 on, 40 moves 5 ms apart, the last to row 21.
      if (withPointer && f.frame == 10) {
        for (int i = 0; i < 40; ++i) {
          game.run.platform.pointerAt(game.run.platform.now() + i * 5 * ms, 2 + i % 20, 77);
        }
      }
      places.push_back(game.run.console.pointer());
      rows.push_back(f.row);
      if (f.frame == 60) SquashScenario::stop();
    };
    game.run.run();
    return std::pair{places, rows};
  };
  const auto [places, rows] = play(true);
  const auto [noPlaces, sameRows] = play(false);
  EXPECT_EQ(rows, sameRows);
  EXPECT_FALSE(places.front().has_value());
  ASSERT_TRUE(places.back().has_value());
  EXPECT_EQ(*places.back(), (PointerPlace{2 + 39 % 20, 77}));
  for (const auto& place : noPlaces) EXPECT_FALSE(place.has_value());
}

}  // namespace
}  // namespace quorble::testing
