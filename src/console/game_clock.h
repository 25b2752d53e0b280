#pragma once

namespace quorble {

// One reading of the local time of day.
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// Seconds of day, rounded to the nearest second; from 23:59:59.50 the hour is 24.
int secondsOfDay(const TimeOfDay& time);

}  // namespace quorble
