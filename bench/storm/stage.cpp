/*
 * Holds the run-wide state and the per-session helpers. Sound server restarts run on a thread that
 * is joined before the next one begins, and verdicts from the watch go into the report. On a
 * stage, waiting is done by reading the pty, so the screen stays current and the player can act,
 * and a wait that fails for good ends in fatal, which reports and throws.
 */
#include "stage.h"

#include <signal.h>

#include "harness/game_screens.h"
#include "harness/process_look.h"

namespace quorble::storm {

Storm::Storm(const Options& opts, Report& rep) : options(opts), plan(opts.seed), report(rep) {}

Storm::~Storm() {
  // Joined first: the thread uses the server, and destroying a std::thread that is still joinable
  // terminates the program. The watch then goes while the server it asks still exists.
  if (restart_.joinable()) restart_.join();
  sound.reset();
}

void Storm::restartServer(milliseconds down) {
  // Assigning to a joinable std::thread would terminate the program, so an earlier restart is
  // finished and checked first.
  awaitServer();
  restart_ = std::thread([this, down] {
    server.kill();
    std::this_thread::sleep_for(down);
    server.start();
  });
}

void Storm::awaitServer() {
  if (!restart_.joinable()) return;
  restart_.join();
  report.check("sound server: up again after its restart", server.running(), server.why());
}

void Storm::judgeSound() {
  // A verdict with no looks still has held true, so it is noted instead of being counted as a
  // passed check.
  for (const SoundWatch::Verdict& verdict : sound->judge()) {
    if (verdict.looks == 0) {
      // The storm waits for a look into every stretch: none, when the server was down then.
      report.note("not judged, the sound server did not answer meanwhile: " + verdict.why);
      continue;
    }
    report.check(verdict.rule == SoundWatch::Rule::noneRunning
                     ? "sound: no stream runs while the game is stopped by a stop it was told of"
                     : "sound: no stream is left while the menu waits",
                 verdict.held, verdict.why + ": " + verdict.seen);
  }
}

Stage::Stage(Storm& s, int i, const SessionPlan& p)
    : storm(s), index(i), plan(p), term(bash.term()) {}

Stage::~Stage() {
  // The pid stays set after a normal end, so the state is asked first and a process already gone
  // is not signalled.
  if (game > 0 && harness::processState(game) != 0) ::kill(game, SIGKILL);
}

bool Stage::over() const {
  return ending && ending->seen;
}

bool Stage::play(milliseconds duration) {
  const auto until = Clock::now() + duration;
  while (!over() && Clock::now() < until) {
    // Beside a second game, in short slices that leave neither unread for long.
    const auto slice = std::chrono::duration_cast<milliseconds>(until - Clock::now());
    // With 12 ms left and a second game beside, the waits are 5, 5 and 2 ms, with the other game
    // read after each; alone, one wait may take it all.
    term.waitFor(
        [&] {
          if (phase == Phase::rally && player) player->look(term);
          return over();
        },
        alongside ? std::min(slice, milliseconds(5)) : slice);
    if (alongside) alongside();
    if (term.closed()) fatal("the terminal closed");
  }
  return !over();
}

std::string Stage::tap(const KeyValue& key) {
  if (!plan.keyboardProtocol) return harness::bytesOf(key);
  return term.tapBytes(harness::keyOf(key));
}

std::string Stage::harmlessKey() {
  return tap(KeyValue("x"));
}

bool Stage::waitUntilStopped(milliseconds within) {
  const auto until = Clock::now() + within;
  while (harness::processState(game) != 'T' && Clock::now() < until) term.pumpFor(5ms);
  // The state is read afresh, so a stop that lands just at the deadline still counts.
  return harness::processState(game) == 'T';
}

int Stage::misses() const {
  const auto count = [&](int col, int len) {
    try {
      // stoi skips leading blanks and stops at the first non-digit, so " 14 " gives 14; a field
      // with no number throws and becomes -1.
      return std::stoi(term.text(24, col, len));
    } catch (...) {
      return -1;
    }
  };
  if (court == Court::squash) return count(75, 6);
  // Taking the larger also lets one readable field stand when the other gives -1: 13 and -1 give
  // 13.
  return std::max(count(8, 6), count(72, 8));
}

void Stage::expectWhole(const char* after) {
  std::optional<std::string> fault;
  const bool whole = term.waitFor(
      [&] {
        // Judged anew on each try, since a game may end during the wait: its final screen is then
        // accepted instead of being held against the court. The last fault found is the one
        // reported.
        if (phase == Phase::menu) {
          fault = title.differences(term);
        } else if (over() || gameOverShown(term, court)) {
          fault.reset();
        } else {
          fault = courtFault(term, court);
        }
        return !fault.has_value();
      },
      5000ms);
  if (!storm.report.check("screen: whole after every repaint", whole,
                          std::string(after) + ": " + fault.value_or("") + "\n" + term.dump())) {
    fatal(std::string("the screen did not come back after ") + after);
  }
  if (phase == Phase::rally && pausedShown(term)) {
    // The key only lifts the pause. A game that ends meanwhile also satisfies the wait, as there
    // is no rally left to resume.
    term.sendKeys(harmlessKey(), harness::kAppearWithin, false);
    if (!term.waitFor([&] { return !pausedShown(term) || over(); }, 5000ms)) {
      fatal(std::string("the rally did not go on after ") + after);
    }
  }
}

void Stage::fatal(const std::string& what) {
  // Reported before the throw, so runSession sees the failure count rise and keeps the session's
  // output.
  storm.report.check("session: the game plays on", false, what);
  throw SessionLost(what);
}

}  // namespace quorble::storm
