#pragma once

// What the storm did and found: the games played, each fault injected, each check with how
// often it held, and every failure with where it happened and the seed that replays it.
// Progress and failures are printed as they come; the summary at the end.

#include <chrono>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorble::storm {

class Report {
 public:
  Report(std::uint64_t seed, std::chrono::seconds length, std::ostream& out);

  // Where the storm is now, for the lines that follow ("session 2, game 5").
  void at(std::string where) { where_ = std::move(where); }
  const std::string& where() const { return where_; }

  void gamePlayed(bool squash);
  void sessionPlayed() { ++sessions_; }
  // A fault injected, under its name; detail tells the kind apart (a signal, a size).
  void injected(std::string_view fault, std::string_view detail = {});
  // A check made: counted when it holds, reported at once when it does not. Gives ok.
  bool check(std::string_view name, bool ok, const std::string& seen = {});
  // A line of progress.
  void note(const std::string& line);
  // The machine's load average over the last minute, as /proc/loadavg has it.
  static std::string load();

  bool failed() const { return !failures_.empty(); }
  std::size_t failures() const { return failures_.size(); }
  // Keeps what a failing session's terminal was sent, in a folder of the storm's own left for
  // a look afterwards (made at the first).
  void keep(const std::string& name, const std::string& bytes);
  void summary(std::chrono::steady_clock::duration ran) const;

 private:
  std::uint64_t seed_;
  std::chrono::seconds length_;
  std::ostream& out_;
  std::string where_;
  int sessions_ = 0;
  int squashGames_ = 0;
  int tennisGames_ = 0;
  std::map<std::string, std::map<std::string, int>, std::less<>> faults_;
  std::map<std::string, int, std::less<>> passed_;
  std::vector<std::string> failures_;
  std::string keptIn_;
};

}  // namespace quorble::storm
