#pragma once

#include <stdexcept>
#include <string>

namespace quorble {

// A console operation refused its arguments (or a number overflowed). Only the program
// entry catches it, and it leads to the failure stop.
class ConsoleFailure : public std::runtime_error {
 public:
  explicit ConsoleFailure(const std::string& what) : std::runtime_error(what) {}
};

// The program has ended (quit, failure stop, break, lost terminal) and the console is
// already closed; unwinds to the program entry, which returns the status.
struct ProgramEnd {
  int status;
};

}  // namespace quorble
