#pragma once

// The storm's plan, a pure function of its seed: for each session the terminal it plays on and
// how it ends, for each game its kind, level and player, the faults injected at which moments
// and what is armed for its game over. Game k of session s is the same plan whatever happened
// before it, so the same seed replays the same plan (the game's and the machine's timing still
// vary).

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorble::storm {

// A small deterministic generator (splitmix64).
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // A whole number from least to most, both included.
  int between(int least, int most);
  bool chance(double p);

 private:
  std::uint64_t state_;
};

// What the storm does to the game in a rally, or between games at the menu (faults.cpp keeps
// an injector for each, in this order).
enum class Fault {
  keyFlood,           // a burst of keys that act on nothing
  garbage,            // bytes and sequences that are no key
  repaintKey,         // Ctrl+L
  shrink,             // the window smaller than 80x25, then back
  winchStorm,         // hundreds of size changes, ending at 80x25
  ctrlZ,              // Ctrl+Z typed, then fg
  toldStop,           // TSTP, TTOU or TTIN from outside, then fg
  bgThenFg,           // Ctrl+Z, bg, then fg
  stopFromOutside,    // SIGSTOP, then SIGCONT from outside, then fg
  serverRestart,      // the sound server killed, then started again
  slowLink,           // a link that splits every byte, for a while
  handsOff,           // the player lets go of the keys: no paddle may move (a stuck key)
  heldKeyAcrossStop,  // a key held, Ctrl+Z, fg: it must count as released
};
inline constexpr int kFaultKinds = 13;
std::string_view nameOf(Fault fault);

struct FaultAt {
  Fault fault;
  int afterMs = 0;  // from the court drawn (a rally) or the menu shown (between games)
  int variant = 0;  // picks a kind or a size within the fault
};

// What waits for a squash game's end: the score folder read-only or on a full disk, and a
// second game ending at the same moment on the same score file.
enum class FolderFault { none, readOnly, fullDisk };

struct GamePlan {
  bool squash = true;
  int level = 1;                // 1 to 3
  int returnsInARow = 1;        // balls the player returns before letting one go
  std::vector<FaultAt> atMenu;  // before the game, at the menu
  std::vector<FaultAt> inRally;
  FolderFault folder = FolderFault::none;
  bool secondGame = false;
};

enum class Ending { quitAtMenu, f8AtMenu, hangUpInRally, hangUpAtMenu };
std::string_view nameOf(Ending ending);

struct SessionPlan {
  bool keyboardProtocol = false;  // the terminal knows the keyboard protocol
  int games = 1;
  Ending ending = Ending::quitAtMenu;
};

class Plan {
 public:
  explicit Plan(std::uint64_t seed) : seed_(seed) {}
  std::uint64_t seed() const { return seed_; }
  SessionPlan session(int index) const;
  GamePlan game(int session, int index, bool keyboardProtocol) const;

 private:
  Dice diceFor(int session, int game) const;
  std::uint64_t seed_;
};

}  // namespace quorble::storm
