#include "console/game_clock.h"

namespace quorble {

int secondsOfDay(const TimeOfDay& time) {
  int second = time.second;
  int minute = time.minute;
  int hour = time.hour;
  if (time.hundredths >= 50) ++second;
  if (second >= 60) {
    second -= 60;
    ++minute;
  }
  if (minute >= 60) {
    minute -= 60;
    ++hour;
  }
  // From 23:59:59.50 on the day is over: a reading of 86400 would be a second no day has, and
  // a score counted from it would jump by a day.
  if (hour >= 24) hour -= 24;
  return hour * 3600 + minute * 60 + second;
}

}  // namespace quorble
