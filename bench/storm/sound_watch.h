#pragma once

// The sound server looked at all along, on a thread of its own so that the pty is read on time
// meanwhile: each look, between the moments it began and ended, says whether the server
// answered and how many streams of the game's it had, and how many of them ran (uncorked).
// The storm names stretches of time in which no stream may run (the game stopped by a stop it
// was told of) or none may be there at all (the menu waiting, after the last one has been let
// go), and has them judged once the looks that cover them are in.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harness/sound_server.h"

namespace quorble::storm {

using Clock = std::chrono::steady_clock;

class SoundWatch {
 public:
  static constexpr std::chrono::milliseconds kEvery{200};
  static constexpr std::chrono::seconds kKeptLooks{120};

  explicit SoundWatch(const harness::SoundServer& server);
  ~SoundWatch();
  SoundWatch(const SoundWatch&) = delete;
  SoundWatch& operator=(const SoundWatch&) = delete;

  enum class Rule { noneRunning, noneAtAll };
  void expect(Rule rule, Clock::time_point from, Clock::time_point to, std::string why);

  struct Verdict {
    std::string why;
    Rule rule;
    bool held = true;
    int looks = 0;  // looks inside the stretch that the server answered
    std::string seen;
  };
  // The stretches ended so long ago that every look into them is in, judged.
  std::vector<Verdict> judge();
  // Waits until every stretch named so far can be judged.
  void settle();
  // Waits (at most within) until a look begun after `since` is in: a stretch that lasts until
  // then holds a look of its own, unless the server does not answer.
  void lookAfter(Clock::time_point since, std::chrono::milliseconds within);

 private:
  struct Look {
    Clock::time_point began;
    Clock::time_point ended;
    bool answered = false;
    int streams = 0;
    int running = 0;
  };
  struct Stretch {
    Rule rule;
    Clock::time_point from;
    Clock::time_point to;
    std::string why;
  };
  void run();

  const harness::SoundServer& server_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<Look> looks_;
  std::vector<Stretch> stretches_;
  std::thread thread_;
};

}  // namespace quorble::storm
