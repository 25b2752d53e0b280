#pragma once

// A second game on the same score file, ending at the same moment as the storm's main game: the
// same binary on a pty of its own, muted, at the same level, its own player on it. The main
// rally is paused at its fourteenth miss with its ball on its way to the paddle, mid-court;
// the second game is played to its fourteenth miss, and when its ball comes to the same
// column on its way, the main rally goes on and both players let their balls go: the two last
// misses come in the same frame or the next, and the two saves right after their messages.

#include <memory>
#include <string>

#include "harness/pty_screen.h"
#include "player.h"
#include "stage.h"

namespace quorble::storm {

class SecondGame {
 public:
  SecondGame(Storm& storm, int level);

  // From its start to its court.
  bool toCourt();
  // Reads what came, its player looking.
  void pump(milliseconds within);
  // Reads on, its player looking, until its game over shows or `within` has passed.
  bool awaitEnd(milliseconds within);
  int misses() const;
  Player& player() { return player_; }
  PtyScreen& term() { return term_; }
  const Stage::Ending& ending() const { return *ending_; }
  // Its end: the key after the game over, C at the menu, the terminal handed back whole.
  void quit(Report& report);

 private:
  Storm& storm_;
  int level_;
  PtyScreen term_;
  Player player_;
  std::shared_ptr<Stage::Ending> ending_ = std::make_shared<Stage::Ending>();
};

// Once the main game has fourteen misses: the second game started and both brought to their
// end at the same moment. Gives the second game (played to its last miss), or nothing when the
// main game ended first or the second did not come.
std::unique_ptr<SecondGame> endTogether(Stage& stage, int level);

}  // namespace quorble::storm
