#pragma once

namespace quorble {

// One reading of the local time of day.
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// Seconds of day, rounded to the nearest second, 0 to 86399. The last half second of the day
// rounds to the midnight that follows it, so it reads 0, as midnight itself does.
int secondsOfDay(const TimeOfDay& time);

}  // namespace quorble
