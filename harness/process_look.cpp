/*
 * Reads figures about a process from the text files under /proc. A file that cannot be opened
 * gives no text, and the functions then return 0 or nothing instead of throwing.
 */
#include "harness/process_look.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace quorble::harness {

namespace {

// /proc/<pid>/stat after the program's name (which may hold blanks and parentheses): from the
// state on, or nothing once the process is gone.
std::string statFields(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The last parenthesis is the one that closes the name: "12 (a) b) S 1" gives "S 1", with the
  // blank after it skipped too.
  const std::size_t nameEnd = text.rfind(')');
  return nameEnd == std::string::npos || nameEnd + 2 >= text.size() ? "" : text.substr(nameEnd + 2);
}

}  // namespace

long cpuTicks(pid_t pid) {
  std::istringstream fields(statFields(pid));
  std::string field;
  long user = 0;
  long system = 0;
  // Counted as in the whole line, where the state is field 3, user time 14 and system time 15.
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14) user = std::stol(field);
    if (n == 15) system = std::stol(field);
  }
  return user + system;
}

std::optional<long> procStatus(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The colon keeps "Vm" from matching "VmRSS:". stol then skips the blanks before the number
    // and stops at the unit.
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return std::nullopt;
}

std::optional<long long> bytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);) {
    if (line.starts_with("rchar:")) return std::stoll(line.substr(6));
  }
  return std::nullopt;
}

char processState(pid_t pid) {
  const std::string fields = statFields(pid);
  return fields.empty() ? 0 : fields[0];
}

pid_t childOf(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  pid_t child = 0;
  // Takes the first pid listed; with an empty list the read fails and child stays 0.
  children >> child;
  return child;
}

}  // namespace quorble::harness
