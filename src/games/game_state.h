#pragma once

#include <array>
#include <string>

#include "console/key_value.h"
#include "games/levels.h"

namespace quorble {

// The program's one record: every numeric field single precision, keys and texts as code
// page 437 strings. It lives for the whole run and is never reset as a whole.
struct GameState {
  // Shell.
  KeyValue promptKey;
  float speedCount = 0;
  float clockMark = 0;
  float delayBase = 0;
  float boxLeftCol = 0;
  float boxRightCol = 0;
  float boxTopRow = 0;
  float boxBottomRow = 0;
  std::string bannerText;
  std::array<std::string, 4> spinnerGlyphs;
  float spinnerIndex = 0;
  float leftMisses = 0;
  float rightMisses = 0;
  // The level of the game being played, set as the game begins.
  Level level = Level::oneSpeed;

  // Both games.
  float ballCol = 0;
  float ballRow = 0;
  float ballStepCol = 0;
  float ballStepRow = 0;
  float rightPaddleRow = 0;
  float rightPaddleStep = 0;
  float frameCount = 0;
  KeyValue firstKey;
  KeyValue secondKey;

  // Tennis only.
  float leftPaddleRow = 0;
  float leftPaddleStep = 0;
  float serveFreeMove = 0;

  // Squash only.
  float squashScore = 0;
  // Seconds of time away (paused, suspended, frozen) not yet moved into clockMark: the mark
  // moves by whole seconds only, so this stays below one.
  float timeAwayRest = 0;
  // The score this game has shown last, 0 when it begins: the score never goes below it.
  float scoreShown = 0;
};

}  // namespace quorble
