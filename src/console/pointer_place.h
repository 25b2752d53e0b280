#pragma once

namespace quorble {

// A cell of the screen under the pointer, 1-based: row 1 to 25, column 1 to 80 (a 40-column
// screen's cell c stands at columns 2c - 1 and 2c).
struct PointerPlace {
  int row = 0;
  int column = 0;

  friend bool operator==(const PointerPlace&, const PointerPlace&) = default;
};

}  // namespace quorble
