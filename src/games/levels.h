#pragma once

#include <array>
#include <string_view>

namespace quorble {

// The pace a game is played at. A machine too slow for the level screen (a speed measurement
// of 50 or less) plays every game at its one speed.
enum class Level { oneSpeed, novice, advanced, pro };

// A choice on the level screen: its key, its name, and delayBase as a multiple of speedCount.
struct LevelChoice {
  Level level;
  std::string_view key;
  std::string_view name;
  float speedFactor;
};

// The three levels, in the order the level screen lists them.
inline constexpr std::array<LevelChoice, 3> levelChoices{{
    {Level::novice, "1", "Novice", 2.0f},
    {Level::advanced, "2", "Advanced", 1.5f},
    {Level::pro, "3", "Pro", 1.1f},
}};

// The key that chooses the level on the level screen; none for a machine too slow for levels.
constexpr std::string_view levelKey(Level level) {
  for (const LevelChoice& choice : levelChoices) {
    if (choice.level == level) return choice.key;
  }
  return {};
}

// The level's name as the level screen shows it; "One speed" for a machine too slow for levels.
constexpr std::string_view levelName(Level level) {
  for (const LevelChoice& choice : levelChoices) {
    if (choice.level == level) return choice.name;
  }
  return "One speed";
}

}  // namespace quorble
