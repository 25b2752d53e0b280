/*
 * A thread asks the sound server for its streams again and again and stores each answer with its
 * times, while the storm's side adds stretches of time with a rule. Judging matches the two and
 * drops the stretches it has decided. One mutex guards the looks, the stretches and the stop flag,
 * and one condition variable announces both a new look and the stop.
 */
#include "sound_watch.h"

#include <algorithm>

namespace quorble::storm {

// The thread is the last member declared, so the mutex, the condition variable and the lists exist
// before run() touches them.
SoundWatch::SoundWatch(const harness::SoundServer& server)
    : server_(server), thread_([this] { run(); }) {}

SoundWatch::~SoundWatch() {
  {
    // Set under the lock, so run() cannot test the flag, miss the notification and then sleep its
    // full interval.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SoundWatch::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // The server is asked without the lock, so a slow answer does not hold up a caller of expect
    // or judge.
    lock.unlock();
    Look look;
    look.began = Clock::now();
    const auto streams = server_.streamsIfAnswering();
    look.ended = Clock::now();
    look.answered = streams.has_value();
    for (const auto& stream : streams.value_or(std::vector<harness::SoundServer::Stream>{})) {
      if (stream.application != "quorble") continue;
      ++look.streams;
      look.running += stream.corked ? 0 : 1;
    }
    lock.lock();
    looks_.push_back(look);
    changed_.notify_all();
    changed_.wait_for(lock, kEvery, [this] { return stopping_; });
  }
}

void SoundWatch::expect(Rule rule, Clock::time_point from, Clock::time_point to, std::string why) {
  if (to <= from) return;
  std::lock_guard lock(mutex_);
  stretches_.push_back({rule, from, to, std::move(why)});
}

std::vector<SoundWatch::Verdict> SoundWatch::judge() {
  std::lock_guard lock(mutex_);
  std::vector<Verdict> verdicts;
  const Clock::time_point lookedUpTo = looks_.empty() ? Clock::time_point{} : looks_.back().began;
  std::erase_if(stretches_, [&](const Stretch& stretch) {
    // Looks are stored in order, so once one began at or after the stretch's end, no later look
    // can fall inside it. Other stretches stay for the next call.
    if (stretch.to > lookedUpTo) return false;
    Verdict verdict{stretch.why, stretch.rule, true, 0, {}};
    for (const Look& look : looks_) {
      // Only a look wholly inside the stretch says what the server had then.
      if (look.began < stretch.from || look.ended > stretch.to || !look.answered) continue;
      // For a stretch from 1000 to 1500 ms, looks at 950-960, 1160-1170, 1370-1380 and 1580-1590
      // give a count of 2. Only the first bad look is described.
      ++verdict.looks;
      const bool bad = stretch.rule == Rule::noneRunning ? look.running > 0 : look.streams > 0;
      if (bad && verdict.held) {
        verdict.held = false;
        verdict.seen = std::to_string(look.streams) + " stream(s), " +
                       std::to_string(look.running) + " running, " +
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          look.began - stretch.from)
                                          .count()) +
                       " ms into the stretch";
      }
    }
    verdicts.push_back(std::move(verdict));
    return true;
  });
  // A stretch is named once it is over, and none lasts long: looks of the last two minutes
  // (and of any stretch still waiting) are kept for the stretches to come.
  Clock::time_point keepFrom = lookedUpTo - kKeptLooks;
  for (const Stretch& stretch : stretches_) keepFrom = std::min(keepFrom, stretch.from);
  std::erase_if(looks_, [&](const Look& look) { return look.ended < keepFrom; });
  return verdicts;
}

void SoundWatch::settle() {
  std::unique_lock lock(mutex_);
  Clock::time_point last{};
  for (const Stretch& stretch : stretches_) last = std::max(last, stretch.to);
  // After ten seconds this gives up without saying so; stretches not yet covered simply stay
  // waiting for a later judge.
  changed_.wait_for(lock, std::chrono::seconds(10),
                    [&] { return !looks_.empty() && looks_.back().began >= last; });
}

void SoundWatch::lookAfter(Clock::time_point since, std::chrono::milliseconds within) {
  std::unique_lock lock(mutex_);
  // Strictly later: a look already under way at `since` may have seen the state before it.
  changed_.wait_for(lock, within, [&] { return !looks_.empty() && looks_.back().began > since; });
}

}  // namespace quorble::storm
