#pragma once

// What the storm plays on. The Storm lives for the whole run: the plan, the report, the sound
// server of its own and the watch on it, the score folder and the record of the scores shown
// kept. A Stage is one session: a real interactive bash on a pty, the game started from it as
// its job, and the game in play on it (its court, its player, its pace), with the helpers the
// faults and the game's course share.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/key_value.h"
#include "harness/bash_session.h"
#include "harness/sound_server.h"
#include "harness/terminal_keys.h"
#include "pace.h"
#include "plan.h"
#include "player.h"
#include "process_check.h"
#include "report.h"
#include "score_check.h"
#include "score_folder.h"
#include "screens.h"
#include "sound_watch.h"

namespace quorble::storm {

using harness::BashSession;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

struct Options {
  std::uint64_t seed = 0;
  std::chrono::seconds length{600};
  std::string binary;
};

struct Storm {
  Storm(const Options& options, Report& report);
  ~Storm();

  const Options& options;
  Plan plan;
  Report& report;
  Clock::time_point startedAt = Clock::now();
  harness::SoundServer server;
  std::unique_ptr<SoundWatch> sound;
  ScoreFolder folder;
  bool mounts = false;  // the storm has mounts of its own (read-only folder, full disk)
  std::string whyNoMounts;
  ScoreModel scores;
  // The speed measured in this process at the menu after each game, the highest so far: the
  // games' frames are held against their design at it.
  double speedCount = 0;
  std::vector<pid_t> games;  // every game started, to be gone at the end

  bool timeLeft() const { return Clock::now() - startedAt < options.length; }
  // The sound server killed and started again, on a thread of its own so the game is read on
  // time meanwhile; finished before the next is begun.
  void restartServer(milliseconds down);
  void awaitServer();
  // The stream stretches judged so far, into the report.
  void judgeSound();

 private:
  std::thread restart_;
};

// Where a session can no longer go on (the game gone, a screen that never came): the storm
// reports it and starts a new session.
struct SessionLost : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Phase { menu, rally };

class Stage {
 public:
  Stage(Storm& storm, int index, const SessionPlan& plan);
  ~Stage();  // a game still running is killed

  Storm& storm;
  const int index;
  const SessionPlan plan;
  BashSession bash;
  PtyScreen& term;
  pid_t game = 0;
  std::string modeBefore;
  ScreenCopy title;  // the title and menu as first drawn
  FlatCheck flat;

  // The game in play.
  Phase phase = Phase::menu;
  Court court = Court::squash;
  std::unique_ptr<Player> player;
  PaceMeter pace;
  struct Ending;  // what the game over showed
  std::shared_ptr<Ending> ending;
  // Scores the game could not keep this session, and why the last one was not: the line on
  // stderr at its end says so.
  int notKept = 0;
  std::string lastReason;
  // Read between the game's own reads while it plays (a second game beside it).
  std::function<void()> alongside;

  // Reads for a while, the player looking after every read (in a rally); false once the game
  // is over.
  bool play(milliseconds duration);
  bool over() const;
  // A key that acts on nothing here, tapped as this terminal sends it.
  std::string harmlessKey();
  // Keys typed as this terminal sends them (the keyboard protocol's press and release).
  std::string tap(const KeyValue& key);
  std::string tap(LetterKey key) { return tap(key.typed()); }
  // Waits for the game's process to stand stopped.
  bool waitUntilStopped(milliseconds within = 5000ms);
  // After a repaint: the screen whole as it should be now (the court, the game's end, or the
  // title and menu), within a few seconds. A rally that comes back paused is taken on again.
  void expectWhole(const char* after);
  // The misses on the status line (in tennis the more of the two players'), or -1.
  int misses() const;
  // Reports what went wrong and gives the session up.
  [[noreturn]] void fatal(const std::string& what);
};

struct Stage::Ending {
  bool seen = false;
  std::string row25;
  int score = -1;
  Clock::time_point at{};
};

}  // namespace quorble::storm
