#pragma once

// The storm's scripted player: from the ball it sees move on the screen it steers each paddle
// to meet the ball where it will arrive, returns a few balls in a row and then lets one go, so
// that every game comes to its end. It types as a person at that terminal would: letters, now
// and then a cursor key, and under the keyboard protocol each key's press and release.

#include <optional>
#include <string>

#include "console/key_value.h"
#include "harness/game_screens.h"
#include "harness/pty_screen.h"
#include "screens.h"

namespace quorble::storm {

class Player {
 public:
  Player(Court court, int returnsInARow, bool keyboardProtocol);

  // Looks at the screen after a read and types what the player would.
  void look(PtyScreen& term);

  // Hands off the keys: nothing typed (for the check that no key acts on its own).
  void handsOff(bool off) { handsOff_ = off; }
  // Over a slow link: letters only, and nothing new until what was typed has gone through.
  void slowLink(bool slow) { slowLink_ = slow; }
  // Every ball let go from now on (to end a game at a chosen moment).
  void letGo(bool letGo) { letGo_ = letGo; }

  // The ball as last seen moving: its place and its steps.
  struct Ball {
    harness::CourtPlace at{0, 0};
    int stepCol = 0;  // -1 or +1
    int stepRow = 0;
  };
  const std::optional<Ball>& ball() const { return ball_; }

  // A tap of the key as this terminal sends it.
  std::string tap(PtyScreen& term, LetterKey key) const;

 private:
  struct Side {
    harness::PaddleColumn paddle;
    LetterKey up;
    LetterKey down;
    int top;     // the lowest row its lower row reaches
    int bottom;  // the highest
    int returned = 0;
  };
  void steer(PtyScreen& term, Side& side, int arrival);

  Court court_;
  int returnsInARow_;
  bool protocol_;
  bool handsOff_ = false;
  bool slowLink_ = false;
  bool letGo_ = false;
  Side left_;
  Side right_;
  std::optional<harness::CourtPlace> last_;
  std::optional<Ball> ball_;
  bool meetThisOne_ = true;  // the ball on its way is met (else let go)
  unsigned typed_ = 0;
};

}  // namespace quorble::storm
