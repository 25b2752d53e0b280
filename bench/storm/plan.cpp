/*
 * Derives session and game plans from the seed alone. Each plan gets its own dice, keyed by
 * session and game number, so it does not depend on which plans were asked for earlier. Within a
 * plan the draws share one sequence: adding, removing or reordering one changes what the later
 * draws give for the same seed.
 */
#include "plan.h"

#include <array>

namespace quorble::storm {

namespace {

struct Weighted {
  Fault fault;
  int weight;
};

// How often each fault comes in a rally, and at the menu.
constexpr std::array<Weighted, kFaultKinds> kRallyWeights{{
    {Fault::keyFlood, 10},
    {Fault::garbage, 10},
    {Fault::repaintKey, 5},
    {Fault::shrink, 8},
    {Fault::winchStorm, 6},
    {Fault::ctrlZ, 10},
    {Fault::toldStop, 8},
    {Fault::bgThenFg, 6},
    {Fault::stopFromOutside, 6},
    {Fault::serverRestart, 6},
    {Fault::slowLink, 5},
    {Fault::handsOff, 8},
    {Fault::heldKeyAcrossStop, 5},
}};
// Four faults have no entry here and so come only in rallies: stopFromOutside, slowLink, handsOff
// and heldKeyAcrossStop.
constexpr std::array<Weighted, 9> kMenuWeights{{
    {Fault::keyFlood, 4},
    {Fault::garbage, 4},
    {Fault::repaintKey, 2},
    {Fault::shrink, 4},
    {Fault::winchStorm, 3},
    {Fault::ctrlZ, 4},
    {Fault::toldStop, 3},
    {Fault::bgThenFg, 3},
    {Fault::serverRestart, 3},
}};

// Picks in proportion to weight by walking the table and taking each weight off the roll. The menu
// weights add up to 30; a roll of 9 passes keyFlood (5 left) and garbage (1 left) and lands on
// repaintKey, as 1 < 2. The weights must add up to at least 1.
template <std::size_t N>
Fault pick(Dice& dice, const std::array<Weighted, N>& table) {
  int total = 0;
  for (const Weighted& w : table) total += w.weight;
  int roll = dice.between(0, total - 1);
  for (const Weighted& w : table) {
    if (roll < w.weight) return w.fault;
    roll -= w.weight;
  }
  return table[0].fault;
}

// A rally's faults: the first a few seconds in, then one every few seconds, for longer than
// any game lasts (a game uses those that come before its end).
constexpr int kFirstFaultMs = 2000;
constexpr int kRallyPlanMs = 600'000;

}  // namespace

std::uint64_t Dice::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Needs least <= most: with most one below least the span would be 0, and the remainder undefined.
int Dice::between(int least, int most) {
  const auto span = static_cast<std::uint64_t>(most - least) + 1;
  return least + static_cast<int>(next() % span);
}

bool Dice::chance(double p) {
  // The top 53 bits fit a double exactly, giving a value from 0 up to but not including 1, so a p
  // of 0 never holds and a p of 1 always does.
  return static_cast<double>(next() >> 11) / static_cast<double>(1ULL << 53) < p;
}

std::string_view nameOf(Fault fault) {
  switch (fault) {
    case Fault::keyFlood:
      return "key flood";
    case Fault::garbage:
      return "garbage bytes";
    case Fault::repaintKey:
      return "Ctrl+L";
    case Fault::shrink:
      return "window too small and back";
    case Fault::winchStorm:
      return "SIGWINCH storm";
    case Fault::ctrlZ:
      return "Ctrl+Z then fg";
    case Fault::toldStop:
      return "TSTP/TTOU/TTIN from outside then fg";
    case Fault::bgThenFg:
      return "Ctrl+Z, bg then fg";
    case Fault::stopFromOutside:
      return "SIGSTOP/SIGCONT from outside then fg";
    case Fault::serverRestart:
      return "sound server killed and restarted";
    case Fault::slowLink:
      return "slow link splitting bytes";
    case Fault::handsOff:
      return "hands off the keys (stuck key check)";
    case Fault::heldKeyAcrossStop:
      return "key held across a stop";
  }
  return "?";
}

std::string_view nameOf(Ending ending) {
  switch (ending) {
    case Ending::quitAtMenu:
      return "C at the menu";
    case Ending::f8AtMenu:
      return "F8 at the menu";
    case Ending::hangUpInRally:
      return "hang-up in a rally";
    case Ending::hangUpAtMenu:
      return "hang-up at the menu";
  }
  return "?";
}

Dice Plan::diceFor(int session, int game) const {
  // For game -1 the product is 0, which leaves the seed and session alone as the key for the
  // session's own plan; games count from 0 and get a nonzero term.
  Dice mix(seed_ ^ (static_cast<std::uint64_t>(session) << 32) ^
           static_cast<std::uint64_t>(game + 1) * 0x2545F4914F6CDD1DULL);
  return Dice(mix.next());
}

SessionPlan Plan::session(int index) const {
  Dice dice = diceFor(index, -1);
  SessionPlan plan;
  plan.keyboardProtocol = dice.chance(0.5);
  plan.games = dice.between(4, 12);
  // The range must match the four values of Ending, numbered from 0.
  plan.ending = static_cast<Ending>(dice.between(0, 3));
  return plan;
}

GamePlan Plan::game(int session, int index, bool keyboardProtocol) const {
  Dice dice = diceFor(session, index);
  GamePlan plan;
  plan.squash = dice.chance(0.6);
  plan.level = dice.between(1, 3);
  plan.returnsInARow = plan.squash ? dice.between(1, 4) : dice.between(1, 3);
  // The gaps add up, since afterMs counts from the menu shown and not from the fault before: gaps
  // of 500 and 1200 ms give 500 and 1700.
  for (int n = dice.between(0, 2), at = 0; n > 0; --n) {
    at += dice.between(200, 2000);
    plan.atMenu.push_back({pick(dice, kMenuWeights), at, dice.between(0, 1 << 20)});
  }
  // The first fault falls 2 to 8 seconds in. Times only rise, which playGame relies on, as it
  // looks at just the next fault in the list.
  for (int at = kFirstFaultMs + dice.between(0, 6000); at < kRallyPlanMs;
       at += dice.between(3000, 12000)) {
    Fault fault = pick(dice, kRallyWeights);
    // Without the keyboard protocol the terminal reports no release: a key held is one the
    // player keeps typing, which the hands-off check covers.
    if (fault == Fault::heldKeyAcrossStop && !keyboardProtocol) fault = Fault::handsOff;
    // The variant is drawn whether or not the fault was swapped, so the protocol flag leaves the
    // rest of the plan unchanged.
    plan.inRally.push_back({fault, at, dice.between(0, 1 << 20)});
  }
  if (plan.squash) {
    const int roll = dice.between(0, 99);
    // Out of 100 rolls 25 give a read-only folder, 20 a full disk and 55 neither; a roll of 30
    // means the full disk.
    plan.folder = roll < 25   ? FolderFault::readOnly
                  : roll < 45 ? FolderFault::fullDisk
                              : FolderFault::none;
    plan.secondGame = dice.chance(0.3);
  }
  return plan;
}

}  // namespace quorble::storm
