#include "support/game_pictures.h"

#include <string>

namespace quorble::testing {

// The letters are seven block pixels high and eight columns apart, two pixel rows to a text
// row, so the fourth row is their bottom edge alone:
//
//    #####  ##   ##  #####  ######  ######  ##      ######
//   ##   ## ##   ## ##   ## ##   ## ##   ## ##      ##
//   ##   ## ##   ## ##   ## ##   ## ##   ## ##      ##
//   ##   ## ##   ## ##   ## ######  ######  ##      ####
//   ##  ### ##   ## ##   ## ## ##   ##   ## ##      ##
//   ##   ## ##   ## ##   ## ##  ##  ##   ## ##      ######
//    #### #  #####   #####  ##   ## ######  ####### #####
//
// The rows' widths (54, 52, 54 and 53) shape the E: its lower bar reaches the last column a row
// above the bottom edge, which stops one column short. Only the glyphs' colour is given: a
// blank shows none.
ScreenTexts titleScreen() {
  return picture(R"(
 7|             ▄█▀▀▀█▄ ██   ██ ▄█▀▀▀█▄ ██▀▀▀█▄ ██▀▀▀█▄ ██      ██▀▀▀▀
  |             DDDDDDD DD   DD DDDDDDD DDDDDDD DDDDDDD DD      DDDDDD
 8|             ██   ██ ██   ██ ██   ██ ██▄▄▄█▀ ██▄▄▄█▀ ██      ██▄▄
  |             DD   DD DD   DD DD   DD DDDDDDD DDDDDDD DD      DDDD
 9|             ██  ▀██ ██   ██ ██   ██ ██ ▀█▄  ██   ██ ██      ██▄▄▄▄
  |             DD  DDD DD   DD DD   DD DD DDD  DD   DD DD      DDDDDD
10|              ▀▀▀▀ ▀  ▀▀▀▀▀   ▀▀▀▀▀  ▀▀   ▀▀ ▀▀▀▀▀▀  ▀▀▀▀▀▀▀ ▀▀▀▀▀
  |              DDDD D  DDDDD   DDDDD  DD   DD DDDDDD  DDDDDDD DDDDD
13|                          A -- TENNIS for TWO PLAYERS
  |                          E EE EEEEEE EEE EEE EEEEEEE
15|                          B -- SQUASH for ONE PLAYER
  |                          E EE EEEEEE EEE EEE EEEEEE
20|                       Select game or press F8 to exit.
  |                       777777 7777 77 77777 77 77 77777
  )");
}

// The squash intro screen in 40 columns: the caption in its box, the keys, the prompt.
ScreenTexts squashIntroScreen() {
  return picture(R"(
 8|             ┌───────────╖
  |             6666666666666
 9|             │  SQUASH   ║
  |             6  EEEEEE   6
10|             ╘═══════════╝
  |             6666666666666
13|  Use U to move up and J to move down.
  |  222EE2222222222222222E22222222222222
14|  Esc will exit the game.
  |  2222222222222222222222222222222222
18|   Press any key to start the game.
  |   EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE
  )");
}

// The tennis intro screen in 40 columns: the caption in its box, rows 13 to 15 saying who
// plays (drawn as a picture's rows), the prompt.
ScreenTexts tennisIntroWith(const std::string& whoPlays) {
  return picture(R"(
 8|               ┌────────╖
  |               3333333333
 9|               │  ZIBO  ║
  |               3  BBBB  3
10|               ╘════════╝
  |               3333333333
)" + whoPlays + R"(
18|   Press any key to start the game.
  |   EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE
  )");
}

// Both players' keys.
ScreenTexts tennisIntroScreen() {
  return tennisIntroWith(R"(
13|  Left    Q-up         Right   P-up
  |  2222    B222         22222   B222
14|  Player  A-down       Player  L-down
  |22222222  B22222       222222  B22222
)");
}

// Against the computer: the computer has no keys, the player on the right has the cursor keys
// too.
ScreenTexts tennisAgainstComputerIntroScreen() {
  return tennisIntroWith(R"(
13|  Left                 Right   P-up
  |  2222                 22222   B222
14|  Computer             Player  L-down
  |2222222222             222222  B22222
15|                       or cursor keys
  |                       222BBBBBBBBBBB
)");
}

ScreenTexts tennisTwoComputersIntroScreen() {
  return tennisIntroWith(R"(
13|  Left                 Right
  |  2222                 22222
14|  Computer             Computer
  |2222222222             22222222
)");
}

}  // namespace quorble::testing
