#pragma once

#include <cstdint>
#include <string_view>

#include "shell/program.h"

namespace quorble {

// The line on row 25 (which the game itself never writes) while a rally is paused.
inline constexpr std::string_view pauseLine =
    "Paused - press any key to go on, Esc or F8 to leave the game";

// Among a frame's two keys, Space pauses the game.
inline const KeyValue& pauseKey = keys::space;

// Esc among a frame's keys, or in a pause, abandons the game (F8 does too, through its trap).
inline const KeyValue& abandonKey = keys::escape;

// The pause point of a frame, right after its delay: Space among the frame's two keys, a
// suspension that has ended since (Ctrl+Z, or a stop from outside), or a display too small for
// the court pauses the game where it stands. Nothing moves meanwhile and the court and the
// status line stay as they are; row 25 says how to go on. Any key but Esc and F8 goes on and
// is not passed to the game; Esc and F8 leave the game. Keys typed before the pause line
// stands are dropped, but Esc among them still leaves the game. While the display cannot show
// the court the pause waits behind the notice, asleep. Gives the time away in nanoseconds:
// the suspension and the pause; 0 when the game went straight on.
std::int64_t pauseIfWanted(Program& program);

}  // namespace quorble
