#include "games/squash_scores.h"

#include <algorithm>

namespace quorble {

namespace {

constexpr int scoreRow = 25;
constexpr std::size_t widest = 79;  // never the last column: nothing wraps
constexpr int newBestColour = 14;   // yellow
constexpr int bestColour = 3;       // cyan, as the prompt
constexpr int notKeptColour = 12;   // light red
// A long login name is cut short on the screen (the table keeps it whole).
constexpr std::size_t nameShown = 12;

std::string levelAndScore(Level level, int score) {
  return std::string(levelName(level)) + ": " + std::to_string(score);
}

std::string shortName(const std::string& name) {
  return name.size() > nameShown ? name.substr(0, nameShown - 1) + "~" : name;
}

}  // namespace

ScoreLine scoreLineOf(const KeptScore& kept, Level level, int score) {
  if (!kept.kept) {
    // The whole reason comes on stderr when the game ends; here its end, if all will not fit.
    std::string why = kept.whyNot;
    const std::string lead = "This score was not kept: ";
    if (lead.size() + why.size() > widest) why = why.substr(why.rfind(": ") + 2);
    std::string text = lead + why;
    text.resize(std::min(text.size(), widest));
    return {text, notKeptColour};
  }
  std::string text;
  // A keeper that kept the score always knows the level's best; the check costs nothing.
  if (kept.place >= 1 || !kept.best) {
    text = "New best at " + levelAndScore(level, score) + ", " + ordinal(kept.place) + " of five";
    if (kept.place > 1) {
      text +=
          "; the best: " + std::to_string(kept.best->score) + " by " + shortName(kept.best->name);
    }
    text += ".";
  } else {
    text = "The best at " + levelAndScore(level, kept.best->score) + " by " +
           shortName(kept.best->name) + " on " + kept.best->date + ".";
  }
  text.resize(std::min(text.size(), widest));
  return {text, kept.place >= 1 ? newBestColour : bestColour};
}

void showKeptScore(Program& program) {
  Console& c = program.console;
  const GameState& s = program.state;
  c.present();
  const int score = static_cast<int>(s.squashScore);
  const ScoreLine line = scoreLineOf(program.scores->keep(s.level, score), s.level, score);
  c.setColours(line.colour, 0);
  c.moveCursor(scoreRow, 1 + static_cast<int>(widest + 1 - line.text.size()) / 2);
  c.printText(line.text, noLineEnd);
}

}  // namespace quorble
