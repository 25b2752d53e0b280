#pragma once

#include <optional>

#include "games/chance.h"
#include "games/levels.h"
#include "games/paddle_drivers.h"
#include "shell/program.h"

namespace quorble {

// How well the computer plays at a level. It watches the ball come for a while before it judges
// where the ball will meet its side, misjudges that row by up to misjudgeRows either way (most
// often by less), and now and then first reads the ball's way up or down the wrong way round,
// seeing it only a few frames later.
struct ComputerSkill {
  int reactionFrames;    // frames of watching the ball come before the judgement
  int reactionSpread;    // up to this many frames more, by chance
  float misjudgeRows;    // the widest error of a judgement
  float wrongWayChance;  // of reading the ball's rows the wrong way round, per ball
  int secondLookFrames;  // frames until it sees that it went the wrong way
};

// The levels' players; a machine too slow for levels gets the Advanced one.
ComputerSkill computerSkill(Level level);

// The computer at one side of the tennis court. It knows only what the screen has shown: where
// the ball has been drawn, frame by frame, and where its own paddle stands. It moves its paddle
// by a key's step at most, and only through the frame's driver hook, as a player's keys would.
class TennisComputer final : public PaddleDriver {
 public:
  TennisComputer(Side side, const ComputerSkill& skill, Chance& chance);

  PaddleMove move(const CourtSight& sight) override;

 private:
  // The ball as last seen, and the way it went from the sighting before (0 while not known:
  // at a serve, or when it did not go where it was expected to).
  void follow(const CourtSight& sight);
  bool coming() const;
  // Where the ball will meet this side if it goes up or down as rowStep says, give or take the
  // level's error.
  int judgeMeetingRow(const CourtSight& sight, int rowStep);

  Side side_;
  ComputerSkill skill_;
  Chance& chance_;

  bool seen_ = false;
  int lastRow_ = 0;
  int lastCol_ = 0;
  int rowStep_ = 0;
  int colStep_ = 0;

  // One ball coming this way.
  struct Approach {
    int waitFrames = 0;         // before the judgement
    std::optional<int> target;  // the row the paddle goes to, once judged
    int secondLookIn = 0;       // frames until the wrong way is seen; 0: read right
  };
  std::optional<Approach> approach_;
};

// The computer's players of a tennis game, one for each side it plays, seeded from the program's
// own chance for the computer. They drive their paddles for as long as the game lasts, however
// it ends.
class ComputerPlayers {
 public:
  explicit ComputerPlayers(Program& program);
  ~ComputerPlayers();
  ComputerPlayers(const ComputerPlayers&) = delete;
  ComputerPlayers& operator=(const ComputerPlayers&) = delete;

 private:
  Program& program_;
  std::optional<TennisComputer> left_;
  std::optional<TennisComputer> right_;
};

}  // namespace quorble
