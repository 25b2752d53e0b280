#include "support/title_picture.h"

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
  return picture(7, {
                        "             ▄█▀▀▀█▄ ██   ██ ▄█▀▀▀█▄ ██▀▀▀█▄ ██▀▀▀█▄ ██      ██▀▀▀▀",
                        "             DDDDDDD DD   DD DDDDDDD DDDDDDD DDDDDDD DD      DDDDDD",
                        "             ██   ██ ██   ██ ██   ██ ██▄▄▄█▀ ██▄▄▄█▀ ██      ██▄▄",
                        "             DD   DD DD   DD DD   DD DDDDDDD DDDDDDD DD      DDDD",
                        "             ██  ▀██ ██   ██ ██   ██ ██ ▀█▄  ██   ██ ██      ██▄▄▄▄",
                        "             DD  DDD DD   DD DD   DD DD DDD  DD   DD DD      DDDDDD",
                        "              ▀▀▀▀ ▀  ▀▀▀▀▀   ▀▀▀▀▀  ▀▀   ▀▀ ▀▀▀▀▀▀  ▀▀▀▀▀▀▀ ▀▀▀▀▀",
                        "              DDDD D  DDDDD   DDDDD  DD   DD DDDDDD  DDDDDDD DDDDD",
                        "",
                        "",
                        "",
                        "",
                        "                          A -- TENNIS for TWO PLAYERS",
                        "                          E EE EEEEEE EEE EEE EEEEEEE",
                        "",
                        "",
                        "                          B -- SQUASH for ONE PLAYER",
                        "                          E EE EEEEEE EEE EEE EEEEEE",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "                       Select game or press F8 to exit.",
                        "                       777777 7777 77 77777 77 77 77777",
                    });
}

}  // namespace quorble::testing
