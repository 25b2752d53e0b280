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
    ++hour;  // no wrap: the last half second of the day is hour 24
  }
  return hour * 3600 + minute * 60 + second;
}

}  // namespace quorble
