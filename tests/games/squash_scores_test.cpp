// The game over's line about the best squash scores, on row 25 under the prompt: the score goes
// to the program's keeper (a table in memory here) once the prompt stands, and nothing else on
// the screen changes.
#include "games/squash_scores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "games/squash_scenario.h"

namespace quorble::testing {
namespace {

struct KeptCase {
  std::string name;
  std::vector<ScoreEntry> before;  // the table when the game begins
  std::string refusal;             // the keeper's, if it refuses
  // The line for the game's score; the colour it is in.
  std::string (*line)(int score);
  int colour;
};
void PrintTo(const KeptCase& c, std::ostream* out) {
  *out << c.name;
}

ScoreEntry oneSpeed(int score, std::string name) {
  return {Level::oneSpeed, score, std::move(name), "2026-12-01"};
}

class SquashScores : public ::testing::TestWithParam<KeptCase> {};

TEST_P(SquashScores, RowTwentyFiveSaysHowTheScoreStandsOnceThePromptShows) {
  const KeptCase& c = GetParam();
  SquashScenario game;  // a slow machine: its one speed
  MemoryScoreKeeper& keeper = game.run.program.keptInMemory;
  for (const ScoreEntry& e : c.before) keeper.table.add(e);
  keeper.refusal = c.refusal;

  // The screen as the prompt first stands, before the score is kept.
  std::optional<std::string> atThePrompt;
  std::vector<std::string> rowsAtThePrompt;
  game.onAnyPresent = [&] {
    if (atThePrompt || game.text(24, 27, 25) != "Press any key to continue") return;
    atThePrompt = game.text(25, 1);
    for (int row = 1; row <= 24; ++row) rowsAtThePrompt.push_back(game.text(row, 1));
  };
  game.run.run();
  EXPECT_EQ(game.run.scriptEnd, "waiting for a key with none left in the script");
  ASSERT_TRUE(atThePrompt.has_value());
  EXPECT_EQ(*atThePrompt, std::string(80, ' '));

  const int score = static_cast<int>(game.state().squashScore);
  ASSERT_GT(score, 0);
  const std::string line = c.line(score);
  ASSERT_LE(line.size(), 79u);
  const int column = 1 + static_cast<int>(80 - line.size()) / 2;
  EXPECT_EQ(game.text(25, 1), std::string(column - 1, ' ') + line +
                                  std::string(80 - (column - 1) - line.size(), ' '));
  EXPECT_EQ(game.cell(25, column).foreground, c.colour);
  EXPECT_EQ(game.cell(25, column).background, 0);
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(game.text(row, 1), rowsAtThePrompt[row - 1]) << row;

  // Kept unless refused, under the level the game was played at.
  const std::vector<ScoreEntry> kept = keeper.table.atLevel(Level::oneSpeed);
  const bool found = std::ranges::any_of(
      kept, [&](const ScoreEntry& e) { return e.name == "player" && e.score == score; });
  EXPECT_EQ(found, c.refusal.empty() && c.before.size() < 5);

  // The key that continues is read as before: the title comes back.
  game.press("k");
  game.run.run();
  EXPECT_EQ(game.text(15, 27, 26), "B -- SQUASH for ONE PLAYER");
}

INSTANTIATE_TEST_SUITE_P(
    AtTheGameOver, SquashScores,
    ::testing::Values(
        KeptCase{"TheFirstScoreIsTheBest",
                 {},
                 "",
                 [](int score) {
                   return "New best at One speed: " + std::to_string(score) + ", 1st of five.";
                 },
                 14},
        KeptCase{"SecondOfFive",
                 {oneSpeed(99990, "ann"), oneSpeed(10, "bob")},
                 "",
                 [](int score) {
                   return "New best at One speed: " + std::to_string(score) +
                          ", 2nd of five; the best: 99990 by ann.";
                 },
                 14},
        KeptCase{
            "BelowTheFiveTheBestIsShown",
            {oneSpeed(99990, "ann"), oneSpeed(99980, "bob"), oneSpeed(99970, "cy"),
             oneSpeed(99960, "di"), oneSpeed(99950, "ed")},
            "",
            [](int) { return std::string("The best at One speed: 99990 by ann on 2026-12-01."); },
            3},
        KeptCase{"NotKept",
                 {},
                 "cannot make /nowhere/quorble: Read-only file system",
                 [](int) {
                   return std::string(
                       "This score was not kept: cannot make /nowhere/quorble: Read-only file "
                       "system");
                 },
                 12}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return info.param.name; });

TEST(SquashScoresLine, StaysWithin79ColumnsWhateverTheNameOrTheReason) {
  const ScoreEntry longest{Level::advanced, 864000, std::string(32, 'n'), "2026-12-17"};
  KeptScore placed{true, 2, longest, {}};
  EXPECT_EQ(scoreLineOf(placed, Level::oneSpeed, 863990).text,
            "New best at One speed: 863990, 2nd of five; the best: 864000 by nnnnnnnnnnn~.");
  KeptScore below{true, 0, longest, {}};
  EXPECT_EQ(scoreLineOf(below, Level::advanced, 10).text,
            "The best at Advanced: 864000 by nnnnnnnnnnn~ on 2026-12-17.");
  // A long reason shows its end here; stderr has it whole.
  KeptScore refused{
      false, 0, {}, "cannot make /home/" + std::string(60, 'x') + ": Permission denied"};
  EXPECT_EQ(scoreLineOf(refused, Level::pro, 10).text,
            "This score was not kept: Permission denied");
  for (const KeptScore& k : {placed, below, refused}) {
    EXPECT_LE(scoreLineOf(k, Level::oneSpeed, 863990).text.size(), 79u);
  }
}

}  // namespace
}  // namespace quorble::testing
