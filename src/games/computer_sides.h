#pragma once

namespace quorble {

// Which tennis sides the computer plays: none (two people at the keyboard), the left one
// against one person on the right, or both (a game to watch).
enum class ComputerSides { none, left, both };

}  // namespace quorble
