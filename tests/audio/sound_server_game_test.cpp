// The game as it ships, on a pty, playing on a PulseAudio server of the test's own: a squash
// rally's tones heard exact and in order, no stream while the menu waits or the game is
// paused or stopped, and sound again after the server was killed in the middle of a tone, or
// when it came up after the game.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/audio/runtime_library.h"
#include "games/game_entries.h"
#include "games/levels.h"
#include "games/rally_pause.h"
#include "harness/bash_session.h"
#include "harness/game_screens.h"
#include "harness/process_look.h"
#include "harness/pty_screen.h"
#include "harness/sound_server.h"
#include "harness/terminal_keys.h"
#include "heard_tones.h"
#include "shell/entry.h"

namespace quorble {
namespace {

using namespace std::chrono_literals;
using harness::BashSession;
using harness::ExitStatus;
using harness::MonitorRecording;
using harness::PtyScreen;
using harness::SoundServer;
using harness::StartOptions;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPauseLine =
    "Paused - press any key to go on, Esc or F8 to leave the game";

bool soundExpected() {
  if (!QUORBLE_HAVE_SDL2) return false;
  return RuntimeLibrary::installed("libSDL2-2.0.so.0");
}

// The squash miss count on the status line ("shots missed:" from column 62), or -1.
int missesShown(const PtyScreen& term) {
  const std::string text = term.text(24, 62, 18);
  const std::size_t colon = text.find(':');
  if (!text.starts_with("shots missed:") || colon == std::string::npos) return -1;
  try {
    return std::stoi(text.substr(colon + 1));
  } catch (...) {
    return -1;
  }
}

class GameOnASoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!soundExpected()) GTEST_SKIP() << "the game is built or runs without SDL2";
  }

  bool startServer(bool again = false) {
    if (again) {
      EXPECT_TRUE(server_.start()) << "PulseAudio did not start again: " << server_.why();
    }
    if (!server_.start()) {
      [&] { GTEST_SKIP() << "PulseAudio cannot run here: " << server_.why(); }();
      return false;
    }
    heard_ = std::make_unique<MonitorRecording>(server_);
    EXPECT_TRUE(heard_->waitUntilRecording(10s)) << "parec recorded nothing";
    return !HasFailure();
  }

  // The game on a pty, at its menu, sending its sound to the test's server.
  void startGame() {
    StartOptions options;
    options.env = server_.clientEnv();
    game_.start(QUORBLE_BINARY, options);
    ASSERT_TRUE(game_.waitFor([&] { return harness::menuShown(game_); }, harness::kTitleWithin))
        << game_.dump();
  }

  // A squash game at level 2; the paddle is left alone, so every serve ends in a miss.
  void startSquash() {
    ASSERT_TRUE(harness::menuToIntro(game_, harness::bytesOf(squashGame.menuKey),
                                     levelKey(Level::advanced)))
        << game_.dump();
    ASSERT_TRUE(harness::introToCourt(game_, harness::bytesOf(keys::space))) << game_.dump();
  }

  // Plays until the status line shows `misses` misses; when it did.
  Clock::time_point playUntilMisses(int misses) {
    EXPECT_TRUE(game_.waitFor([&] { return missesShown(game_) >= misses; }, 60000ms))
        << game_.dump();
    return game_.reads().empty() ? Clock::now() : game_.reads().back().at;
  }

  // No stream of the game's on the server at the end of `span`, for its last half second (the
  // stream of a tone just played stays, corked, for a while).
  ::testing::AssertionResult noStreamOver(std::chrono::milliseconds span) {
    const auto until = Clock::now() + span;
    int quiet = 0;
    while (Clock::now() < until) {
      quiet = server_.streams().empty() ? quiet + 1 : 0;
      game_.pumpFor(100ms);
    }
    if (quiet >= 5) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a stream at the end of " << span.count() << " ms";
  }

  void quit() {
    ASSERT_TRUE(game_.sendKeys(harness::kF8));
    ASSERT_TRUE(game_.waitFor([&] { return harness::menuShown(game_); }, harness::kTitleWithin));
    ASSERT_TRUE(game_.sendKeys(harness::bytesOf(quitKey)));
    EXPECT_EQ(game_.waitExit(10s), ExitStatus::exited(0));
  }

  // The tones heard are the bounce (200 Hz) and the miss (50 Hz, five ticks), for whole ticks
  // to the sample. A server that falls behind on a busy machine drops samples of a stream now
  // and then, which shortens a tone or breaks it apart (the output itself is held to the
  // sample in sound_server_test): every piece heard has the game's pitch and no more than its
  // length, a bounce is heard whole at least once and a miss nearly so.
  static void expectTheGamesTones(const std::vector<HeardTone>& tones) {
    bool bounceWhole = false;
    bool missWhole = false;
    for (const HeardTone& tone : tones) {
      // A piece cut inside its half-periods tells no pitch.
      if (tone.hz == 0) continue;
      EXPECT_TRUE(tone.hz == 200 || tone.hz == 50) << tone;
      const double longest = (tone.hz == 50 ? 5 : 4) * kTickSamples + 5;
      EXPECT_LE(tone.samples, longest) << tone;
      bounceWhole = bounceWhole || (tone.hz == 200 && wholeTicks(tone) != 0);
      // Misses are few and long: one nine-tenths whole will do.
      missWhole = missWhole || (tone.hz == 50 && tone.samples >= 0.9 * 5 * kTickSamples);
    }
    EXPECT_TRUE(bounceWhole) << "no bounce heard whole: " << ::testing::PrintToString(tones);
    EXPECT_TRUE(missWhole) << "no miss heard nearly whole: " << ::testing::PrintToString(tones);
  }

  // What the server has heard since it came up: the game's tones, a miss among them.
  void expectTheGamesTonesWithAMissThenQuit() {
    game_.pumpFor(500ms);
    const std::vector<HeardTone> tones = heardTones(heard_->samples());
    expectTheGamesTones(tones);
    int missTones = 0;
    for (const HeardTone& tone : tones) missTones += tone.hz == 50;
    EXPECT_GE(missTones, 1) << ::testing::PrintToString(tones);
    quit();
  }

  SoundServer server_;
  std::unique_ptr<MonitorRecording> heard_;
  PtyScreen game_;
};

// Every stop the game is told of, while it plays a tone: Ctrl+Z typed, and the stop signals
// from outside. (SIGSTOP, which no program sees, cannot be helped.)
struct ToldStop {
  const char* name;
  int signal;  // 0: Ctrl+Z typed on the terminal
};
void PrintTo(const ToldStop& stop, std::ostream* out) {
  *out << stop.name;
}

class StopDuringATone : public GameOnASoundServer,
                        public ::testing::WithParamInterface<ToldStop> {};

// The game a job of a real bash, stopped as its miss tone (five ticks) begins: while it stands
// stopped no stream of its plays on the server, and fg brings the game back to go on.
TEST_P(StopDuringATone, LeavesNoStreamRunningWhileTheGameIsStopped) {
  if (!startServer()) return;
  BashSession bash;
  StartOptions options = harness::plainTerminal();
  options.env = server_.clientEnv();
  options.env["COLORTERM"] = std::nullopt;
  bash.start(options);
  PtyScreen& term = bash.term();
  bash.type(QUORBLE_BINARY);
  ASSERT_TRUE(term.waitFor([&] { return harness::menuShown(term); }, harness::kTitleWithin))
      << term.dump();
  ASSERT_TRUE(
      harness::menuToIntro(term, harness::bytesOf(squashGame.menuKey), levelKey(Level::advanced)))
      << term.dump();
  ASSERT_TRUE(harness::introToCourt(term, harness::bytesOf(pauseKey))) << term.dump();
  const pid_t game = bash.job();
  ASSERT_GT(game, 0);

  // The paddle is left alone: the first miss comes within seconds, its tone as its count shows.
  ASSERT_TRUE(term.waitFor([&] { return missesShown(term) >= 1; }, 60000ms)) << term.dump();
  if (GetParam().signal == 0) {
    ASSERT_TRUE(term.sendKeys(harness::bytesOf(harness::kSuspendKey)));
  } else {
    ASSERT_EQ(::kill(game, GetParam().signal), 0);
  }
  const Clock::time_point stopped = Clock::now();
  while (harness::processState(game) != 'T' && Clock::now() < stopped + 5s) term.pumpFor(5ms);
  ASSERT_EQ(harness::processState(game), 'T') << "not stopped";
  ASSERT_TRUE(bash.waitForPrompt()) << term.dump();

  // Looked at as the game was found doing: 0.3 s and 1.5 s after the stop.
  for (const auto after : {300ms, 1500ms}) {
    term.pumpFor(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(Clock::duration::zero(), stopped + after - Clock::now())));
    const std::vector<SoundServer::Stream> streams = server_.streams();
    // The stream the tone went to stays until the game goes on: it is there, corked.
    EXPECT_FALSE(streams.empty()) << "no stream of the game's " << after.count() << " ms after";
    for (const SoundServer::Stream& stream : streams) {
      EXPECT_TRUE(stream.corked) << "the stream of " << stream.application << " runs "
                                 << after.count() << " ms after the stop";
    }
  }
  EXPECT_EQ(harness::processState(game), 'T');

  bash.type("fg");
  ASSERT_TRUE(term.waitForTextAnywhere(kPauseLine)) << term.dump();
  ASSERT_TRUE(term.sendKeys(harness::kF8));
  ASSERT_TRUE(term.waitFor([&] { return harness::menuShown(term); }, harness::kTitleWithin));
  ASSERT_TRUE(term.sendKeys(harness::bytesOf(quitKey)));
  ASSERT_TRUE(bash.waitForPrompt()) << term.dump();
  EXPECT_EQ(bash.exit(), ExitStatus::exited(0));
}

INSTANTIATE_TEST_SUITE_P(Stops, StopDuringATone,
                         ::testing::Values(ToldStop{"CtrlZ", 0}, ToldStop{"Tstp", SIGTSTP},
                                           ToldStop{"Ttou", SIGTTOU}, ToldStop{"Ttin", SIGTTIN}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameOnASoundServer, ARallysTonesAreHeardInOrderAndNoStreamRunsAtTheMenuOrInAPause) {
  if (!startServer()) return;
  ASSERT_NO_FATAL_FAILURE(startGame());
  EXPECT_TRUE(noStreamOver(1500ms)) << "while the menu waits";

  ASSERT_NO_FATAL_FAILURE(startSquash());
  const Clock::time_point firstMiss = playUntilMisses(1);
  const Clock::time_point secondMiss = playUntilMisses(2);
  game_.pumpFor(500ms);  // the second miss tone, five ticks
  const std::vector<std::int16_t> samples = heard_->samples();
  const std::vector<HeardTone> tones = heardTones(samples);
  expectTheGamesTones(tones);

  // In order: bounces, the first miss tone as its count shows, bounces, the second.
  // A miss tone broken apart by the server is still one: pieces within twice its length of
  // its start belong to it (the next miss comes seconds later).
  std::vector<Clock::time_point> missTones;
  std::size_t missStart = 0;
  std::size_t bouncesBetween = 0;
  int first = 0;
  for (const HeardTone& tone : tones) {
    if (tone.hz == 0) continue;
    if (first == 0) first = tone.hz;
    if (tone.hz == 50 && (missTones.empty() || tone.start > missStart + 10 * kTickSamples)) {
      missTones.push_back(heard_->timeOf(tone.start));
      missStart = tone.start;
    }
    if (tone.hz == 200 && missTones.size() == 1) ++bouncesBetween;
  }
  ASSERT_EQ(missTones.size(), 2u) << ::testing::PrintToString(tones);
  EXPECT_EQ(first, 200) << "a bounce comes before the first miss";
  EXPECT_GT(bouncesBetween, 0u);
  for (const auto& [heard, shown] :
       {std::pair{missTones[0], firstMiss}, {missTones[1], secondMiss}}) {
    const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(heard - shown);
    EXPECT_GT(late, -100ms) << "a miss tone heard before its miss was shown";
    EXPECT_LT(late, 1000ms) << "a miss tone heard long after its miss";
  }

  ASSERT_TRUE(game_.sendKeys(harness::bytesOf(pauseKey)));
  ASSERT_TRUE(game_.waitForTextAnywhere(kPauseLine)) << game_.dump();
  EXPECT_TRUE(noStreamOver(3000ms)) << "while the game is paused";
  quit();
}

TEST_F(GameOnASoundServer, SoundComesBackAfterTheServerIsKilledInTheMiddleOfATone) {
  if (!startServer()) return;
  ASSERT_NO_FATAL_FAILURE(startGame());
  ASSERT_NO_FATAL_FAILURE(startSquash());
  // The miss tone, five ticks long: the server goes once it is heard.
  const bool missHeard = game_.waitFor(
      [&] {
        for (const HeardTone& tone : heardTones(heard_->samples())) {
          if (tone.hz == 50) return true;
        }
        return false;
      },
      60000ms);
  ASSERT_TRUE(missHeard) << game_.dump();
  server_.kill();
  const int missesBefore = missesShown(game_);

  if (!startServer(true)) return;
  playUntilMisses(missesBefore + 2);
  expectTheGamesTonesWithAMissThenQuit();
}

TEST_F(GameOnASoundServer, AServerThatComesUpAfterTheGameIsHeardFromTheNextTone) {
  ASSERT_NO_FATAL_FAILURE(startGame());
  ASSERT_NO_FATAL_FAILURE(startSquash());
  const int misses = missesShown(game_) < 0 ? 0 : missesShown(game_);
  playUntilMisses(misses + 1);  // tones asked for with no server

  if (!startServer()) return;
  playUntilMisses(misses + 3);
  expectTheGamesTonesWithAMissThenQuit();
}

}  // namespace
}  // namespace quorble
