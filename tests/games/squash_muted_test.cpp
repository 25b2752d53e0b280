// Muted, the game keeps its pace: the tone timeline is the console's and a sink only renders.
// A whole squash game on the headless platform, once into its recording sink and once into a
// silent one, shows every screen at the same virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "games/game_entries.h"
#include "games/levels.h"
#include "support/headless_run.h"

namespace quorble::testing {
namespace {

class MutedPlatform : public HeadlessPlatform {
 public:
  AudioSink& audio() override { return silent_; }

 private:
  SilentAudio silent_;
};

struct Shown {
  std::int64_t at;
  std::string screen;
  friend bool operator==(const Shown&, const Shown&) = default;
};
void PrintTo(const Shown& shown, std::ostream* out) {
  *out << "at " << shown.at << " ns:\n" << shown.screen;
}

// Squash at the slowest level, the paddle left alone: every ball is missed, each miss with its
// long low tone, until the game is over and waits for a key the script does not have.
std::vector<Shown> playSquash(HeadlessPlatform& platform) {
  platform.setSpeedCount(4000);
  platform.keyWhenIdle(squashGame.menuKey.typed());
  platform.keyWhenIdle(KeyValue(levelKey(Level::novice)));
  platform.keyWhenIdle("x");
  std::vector<Shown> shown;
  platform.onPresent = [&](const TextScreen& screen) {
    std::string rows;
    for (int row = 1; row <= 25; ++row) rows += screen.rowText(row) + "\n";
    shown.push_back({platform.now(), rows});
  };
  Console console(platform);
  Program program(console);
  EXPECT_THROW(runProgram(program), ScriptEnded);
  return shown;
}

TEST(SquashMuted, EveryScreenAtTheSameMomentAsWithSound) {
  HeadlessPlatform sounding;
  const std::vector<Shown> withSound = playSquash(sounding);
  MutedPlatform muted;
  const std::vector<Shown> withoutSound = playSquash(muted);

  ASSERT_FALSE(withSound.empty());
  EXPECT_NE(withSound.back().screen.find("G A M E   O V E R"), std::string::npos)
      << withSound.back().screen;
  // The game waited for sounding tones, so a mute that skipped those waits would show here.
  const auto& tones = sounding.tones();
  bool waited = false;
  for (std::size_t i = 1; i < tones.size(); ++i) {
    const std::int64_t end = tones[i - 1].at + ToneGenerator::nanosOf(tones[i - 1].length32);
    waited = waited || (tones[i].hz != 0 && tones[i].at == end);
  }
  EXPECT_TRUE(waited);
  EXPECT_TRUE(muted.tones().empty());

  ASSERT_EQ(withoutSound.size(), withSound.size());
  for (std::size_t i = 0; i < withSound.size(); ++i) {
    ASSERT_EQ(withoutSound[i], withSound[i]) << "screen " << i << " of " << withSound.size();
  }
}

}  // namespace
}  // namespace quorble::testing
