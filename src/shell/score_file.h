#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "shell/score_keeper.h"
#include "shell/score_table.h"

// The best squash scores in a file of the player's own, $XDG_STATE_HOME/quorble/scores
// (~/.local/state/quorble/scores by default). Written whole or not at all: a new table goes to
// a temporary file in the same folder, is flushed to disk and renamed over the old one, and the
// folder is flushed. Two games that end at once take turns on the folder's lock file. A table
// that cannot be trusted is kept aside under a dated name; a symbolic link in its place is
// replaced, never written through. Only the game over and `quorble --scores` come here.
namespace quorble {

// The folder of the score file, or why there is none. XDG_STATE_HOME counts only as an
// absolute path; otherwise HOME's .local/state.
struct ScoreFolder {
  std::string path;
  std::string whyNone;
};
ScoreFolder scoreFolder(const char* xdgStateHome, const char* home);
// The same from this process's environment.
ScoreFolder scoreFolderOfThisUser();

// A table read back for showing, without the lock: a table is only ever replaced whole.
struct ScoresRead {
  enum class Kind { none, table, notTrusted, unreadable };
  Kind kind = Kind::none;  // none: no file yet, an empty table
  ScoreTable table;
  std::string why;  // for notTrusted and unreadable
};

// What a save did.
struct ScoresSaved {
  bool kept = false;
  int place = 0;
  ScoreTable table;       // the table as written
  std::string whyNot;     // when not kept
  std::string keptAside;  // the name the untrusted table was kept under, if any
};

class ScoreFile {
 public:
  explicit ScoreFile(std::string folder) : folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }
  std::string path() const { return folder_ + "/scores"; }

  ScoresRead read() const;
  // Makes the folder if it is missing, then reads, adds the entry and writes, holding the lock.
  ScoresSaved save(const ScoreEntry& entry);

  // How long a save waits for another game's save to finish.
  std::chrono::milliseconds lockWait{1000};
  // For the tests of a save cut short: runs once the new table is written and flushed, before
  // it is renamed over the old one. The game never sets it.
  std::function<void()> beforeRename;

 private:
  std::string folder_;
};

// The keeper of the real game: the player's login name, today's date, the player's score file.
// A score it cannot keep does not stop the game; the reasons wait until the terminal is handed
// back (notKeptLine).
class FileScoreKeeper final : public ScoreKeeper {
 public:
  explicit FileScoreKeeper(ScoreFolder folder) : folder_(std::move(folder)) {}
  KeptScore keep(Level level, int score) override;
  // One line for stderr, ending in a line end, when some score was not kept; empty otherwise.
  std::string notKeptLine() const;

 private:
  ScoreFolder folder_;
  int notKept_ = 0;
  std::string lastWhy_;
};

// The player's login name (from the user database, else LOGNAME or USER) and the local date,
// as the table keeps them.
std::string loginName();
std::string todaysDate();

}  // namespace quorble
