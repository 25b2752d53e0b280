#include "harness/tennis_matches.h"

#include <stdexcept>
#include <string>

#include "console/console.h"
#include "console/headless/headless_platform.h"
#include "games/tennis_computer.h"
#include "shell/entry.h"

namespace quorble::harness {

namespace {

// The least speed measurement that offers levels: the fewest delay passes a frame, the same
// frames.
constexpr int levelsSpeedCount = 51;
constexpr int oneSpeedCount = 50;

// A program on the headless platform taken into a tennis game at a level: "a" at the menu, the
// level's key, a key to start.
struct MatchRun {
  HeadlessPlatform platform;
  Console console{platform};
  Program program{console};

  MatchRun(Level level, std::uint64_t seed) {
    program.computerChance = Chance(seed);
    for (std::uint64_t i = 0; i < seed % 256; ++i) console.random().nextUnit();
    std::string levelKey;
    for (const LevelChoice& choice : levelChoices) {
      if (choice.level == level) levelKey = choice.key;
    }
    platform.setSpeedCount(levelKey.empty() ? oneSpeedCount : levelsSpeedCount);
    platform.setLimit(24 * 3600 * HeadlessPlatform::second);
    platform.typeWhenIdle("a");
    if (!levelKey.empty()) platform.typeWhenIdle(levelKey);
    platform.keyWhenIdle(" ");
  }

  // Until the game waits for a key after its winner's message: the script has none left.
  void playToTheEnd() {
    try {
      runProgram(program);
    } catch (const ScriptEnded& end) {
      const GameState& s = program.state;
      if (s.leftMisses == 15 || s.rightMisses == 15) return;
      throw std::runtime_error("a tennis game against the computer did not end: " + end.why);
    }
    throw std::runtime_error("the program ended during a tennis game against the computer");
  }
};

// Counts each frame as the screen is presented when it reads its keys (or in the pause after a
// miss), and plays the scripted right player's keys for that very frame.
class MatchWatch {
 public:
  MatchWatch(Program& program, RightPlayer right) : program_(program), right_(right) {}

  void onPresent() {
    const GameState& s = program_.state;
    if (s.frameCount == lastFrame_) return;
    lastFrame_ = s.frameCount;
    ++frames_;
    const float misses = s.leftMisses + s.rightMisses;
    const bool missPause = misses != lastMisses_;
    lastMisses_ = misses;
    if (missPause) return;
    // A ball met beside a paddle has already turned back in the frame that drew it there.
    if (s.ballCol == 4 && s.ballStepCol > 0) ++leftReturned_;
    if (s.ballCol == 76 && s.ballStepCol < 0) ++rightReturned_;
    if (right_ == RightPlayer::follower && s.ballStepCol > 0) follow(s);
  }

  MatchResult result() const {
    const GameState& s = program_.state;
    MatchResult r;
    r.left = {leftReturned_, static_cast<int>(s.leftMisses)};
    r.right = {rightReturned_, static_cast<int>(s.rightMisses)};
    r.leftWon = s.rightMisses == 15;
    r.frames = frames_;
    return r;
  }

 private:
  void follow(const GameState& s) {
    KeyboardInput& keys = program_.console.keyboard();
    if (s.ballRow < s.rightPaddleRow - 1) keys.pressKey("p");
    if (s.ballRow > s.rightPaddleRow) keys.pressKey("l");
  }

  Program& program_;
  RightPlayer right_;
  float lastFrame_ = 0;
  float lastMisses_ = 0;
  std::uint64_t frames_ = 0;
  int leftReturned_ = 0;
  int rightReturned_ = 0;
};

// A computer player whose every call is written down.
class RecordedComputer final : public PaddleDriver {
 public:
  RecordedComputer(Side side, Level level, Chance& chance, std::vector<DriverCall>& calls)
      : side_(side), computer_(side, computerSkill(level), chance), calls_(calls) {}
  PaddleMove move(const CourtSight& sight) override {
    const PaddleMove move = computer_.move(sight);
    calls_.push_back({side_, sight, move});
    return move;
  }

 private:
  Side side_;
  TennisComputer computer_;
  std::vector<DriverCall>& calls_;
};

}  // namespace

MatchResult playMatch(Level level, RightPlayer right, std::uint64_t seed) {
  MatchRun run(level, seed);
  run.program.computerSides =
      right == RightPlayer::computer ? ComputerSides::both : ComputerSides::left;
  MatchWatch watch(run.program, right);
  run.platform.onPresent = [&](const TextScreen&) { watch.onPresent(); };
  run.playToTheEnd();
  return watch.result();
}

MatchesResult playMatches(Level level, RightPlayer right, int games, std::uint64_t firstSeed) {
  MatchesResult total;
  for (int i = 0; i < games; ++i) {
    const MatchResult r = playMatch(level, right, firstSeed + static_cast<std::uint64_t>(i));
    total.left.returned += r.left.returned;
    total.left.missed += r.left.missed;
    total.right.returned += r.right.returned;
    total.right.missed += r.right.missed;
    total.games += 1;
    total.leftWon += r.leftWon ? 1 : 0;
    total.frames += r.frames;
  }
  return total;
}

std::vector<DriverCall> computerCalls(Level level, std::uint64_t seed) {
  MatchRun run(level, seed);
  // The program's own computer players stay out; these play in their place, through the same
  // drivers.
  Chance chance(seed);
  std::vector<DriverCall> calls;
  RecordedComputer left(Side::left, level, chance, calls);
  RecordedComputer right(Side::right, level, chance, calls);
  run.program.drivers = {&left, &right};
  run.playToTheEnd();
  return calls;
}

}  // namespace quorble::harness
