// The faults that come as keys: floods of keys that act on nothing, bytes and sequences that
// are no key, Ctrl+L; and the checks that no key acts without being pressed, also after a key
// held down across a stop.
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "faults.h"
#include "games/squash_rally.h"
#include "games/tennis_rally.h"
#include "harness/game_screens.h"

namespace quorble::storm {

namespace {

// Keys that act on nothing at the menu or in a rally of either game.
constexpr std::string_view kHarmless = "defghikmnorstvwxyz0123456789";

// Sequences a terminal sends that are no key, or a key that acts on nothing here: replies to
// questions nobody asked, unknown sequences, focus changes, function keys other than F8.
constexpr std::array<std::string_view, 20> kSequences{
    "\x1b[?1;2c", "\x1b[>41;330;0c", "\x1b[?2026;2$y", "\x1b[1 q",    "\x1b[I",
    "\x1b[O",     "\x1b[200~",       "\x1b[201~",      "\x1b[12;40R", "\x1bOP",
    "\x1bOQ",     "\x1b[15~",        "\x1b[17~",       "\x1b[18~",    "\x1b[20~",
    "\x1b[21~",   "\x1b[H",          "\x1b[F",         "\x1b[C",      "\x1b[D",
};

// Single bytes that are no key: UTF-8 that never starts a character, and control bytes other
// than the break key, Ctrl+L, Ctrl+Z and ESC; then a few letters from beyond ASCII.
std::string strayBytes(int variant, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const int roll = (variant / 3 + i * 71) % 100;
    if (roll < 50) {
      bytes += static_cast<char>(0x80 + (variant + i * 29) % 0x40);  // a continuation byte
    } else if (roll < 60) {
      bytes += static_cast<char>(0xf5 + (variant + i) % 11);  // never a lead byte
    } else if (roll < 85) {
      constexpr std::string_view controls = "\x01\x02\x04\x07\x08\x09\x0d\x0e\x11\x13\x1c\x1f\x7f";
      bytes += controls[static_cast<std::size_t>(variant + i) % controls.size()];
    } else {
      constexpr std::array<std::string_view, 4> letters{"é", "ñ", "ü", "ß"};
      bytes += letters[static_cast<std::size_t>(variant + i) % letters.size()];
    }
  }
  return bytes;
}

std::vector<int> paddleTops(Stage& stage) {
  std::vector<int> tops{harness::paddleTop(stage.term, harness::kRightPaddle)};
  if (stage.court == Court::tennis) {
    tops.push_back(harness::paddleTop(stage.term, harness::kLeftPaddle));
  }
  return tops;
}

// With nothing typed for a while, no paddle moves: a key the game takes for held, or still
// queued, would move it. A serve puts the paddles back: the stretch starts with the ball in
// play (not in a miss's pause, its count already shown), and one with a miss is tried again.
void checkNoKeyActs(Stage& stage, const char* after) {
  stage.player->handsOff(true);
  stage.play(900ms);  // what was typed goes through: two keys a frame
  const auto inPlay = [&] {
    const auto ball = harness::ballOnCourt(
        stage.term, stage.court == Court::squash ? harness::kSquashBall : harness::kTennisBall);
    const std::vector<int> tops = paddleTops(stage);
    // The paddles are drawn in the first frame after a serve.
    return ball && ball->col >= 6 && ball->col <= 74 &&
           std::ranges::none_of(tops, [](int top) { return top == 0; });
  };
  for (int attempt = 0; attempt < 3 && !stage.over(); ++attempt) {
    stage.term.waitFor([&] { return inPlay() || stage.over(); }, 3000ms);
    // A miss changes its count on the status line (either player's in tennis; the squash score
    // goes on changing).
    const auto counts = [&] {
      return stage.court == Court::squash ? stage.term.text(24, 62, 19) : stage.term.rowText(24);
    };
    const std::string status = counts();
    const std::vector<int> before = paddleTops(stage);
    stage.play(1200ms);
    if (stage.over() || counts() != status || pausedShown(stage.term)) continue;
    const std::vector<int> after2 = paddleTops(stage);
    std::string seen = std::string(after) + ": paddle rows";
    for (std::size_t i = 0; i < before.size(); ++i) {
      seen += ' ' + std::to_string(before[i]) + " to " + std::to_string(after2[i]);
    }
    stage.storm.report.check("keys: no key acts without being pressed", after2 == before,
                             seen + "\n" + stage.term.dump());
    break;
  }
  stage.player->handsOff(false);
}

// Types what acts on nothing: in a rally play goes on, at the menu nothing changes.
void typeAndSettle(Stage& stage, const std::string& bytes, const char* what) {
  stage.term.sendKeys(bytes, harness::kAppearWithin, false);
  if (stage.phase == Phase::rally) {
    stage.play(500ms);
  } else {
    stage.term.pumpFor(500ms);
    stage.expectWhole(what);
  }
}

}  // namespace

void keyFlood(Stage& stage, int variant) {
  const int count = 20 + variant % (stage.plan.keyboardProtocol ? 80 : 400);
  stage.storm.report.injected("key flood", stage.plan.keyboardProtocol ? "taps" : "bytes");
  std::string keys;
  for (int i = 0; i < count; ++i) {
    const char harmless =
        kHarmless[static_cast<std::size_t>(variant / 7 + i * 13) % kHarmless.size()];
    keys += stage.tap(KeyValue(1, harmless));
  }
  typeAndSettle(stage, keys, "a key flood");
}

void garbage(Stage& stage, int variant) {
  const bool protocol = stage.plan.keyboardProtocol;
  stage.storm.report.injected("garbage bytes", protocol ? "sequences" : "sequences and bytes");
  std::string bytes;
  for (int i = 0, n = 5 + variant % 40; i < n; ++i) {
    bytes += kSequences[static_cast<std::size_t>(variant + i * 7) % kSequences.size()];
    // Without the keyboard protocol a terminal passes anything typed as it is; with it, a key
    // is a press and a release, and stray bytes would be keys pressed and never let go.
    if (!protocol) bytes += strayBytes(variant + i, 1 + (variant >> 4) % 8);
  }
  typeAndSettle(stage, bytes, "garbage");
}

void repaintKey(Stage& stage, int) {
  stage.storm.report.injected("Ctrl+L");
  stage.term.sendKeys(stage.tap(keys::repaint), harness::kAppearWithin, false);
  stage.term.pumpFor(100ms);
  stage.expectWhole("Ctrl+L");
}

void handsOff(Stage& stage, int) {
  if (stage.phase != Phase::rally) return;
  stage.storm.report.injected("hands off the keys (stuck key check)");
  checkNoKeyActs(stage, "hands off");
}

// Under the keyboard protocol the game repeats a held key itself until its release. Held
// across Ctrl+Z, the key comes up while the game is stopped, where the terminal (its flags
// popped with the rest of the game's changes) reports nothing: the game must count it released.
void heldKeyAcrossStop(Stage& stage, int variant) {
  if (stage.phase != Phase::rally || !stage.plan.keyboardProtocol) return handsOff(stage, 0);
  stage.storm.report.injected("key held across a stop");
  stage.player->handsOff(true);
  stage.play(300ms);
  const int top = harness::paddleTop(stage.term, harness::kRightPaddle);
  const bool up = top > 11;
  const LetterKey key = stage.court == Court::squash ? (up ? squashUpKey : squashDownKey)
                                                     : (up ? rightPlayerUp : rightPlayerDown);
  stage.term.sendKeys(stage.term.keyBytes(harness::keyOf(key), harness::KeyAction::press),
                      harness::kAppearWithin, false);
  stage.play(milliseconds(700 + variant % 800));
  if (stage.over()) return;
  typeCtrlZ(stage);
  whileStopped(stage, "Ctrl+Z with a key held", variant / 1000, true);
  checkNoKeyActs(stage, "a key held across a stop");
}

}  // namespace quorble::storm
