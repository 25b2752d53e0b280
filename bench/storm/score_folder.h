#pragma once

// The folder the storm's games keep their score table in (XDG_STATE_HOME of a private folder),
// and what is done to it for a game over: made read-only, or put on a file system of a few KiB
// filled to the last block. The mounts are made in a mount namespace of the storm's own
// (privateMounts, as root), so they never reach the rest of the machine and go with the storm.
// Without the right to mount, a player other than root gets a read-only folder by its
// permissions, and the full disk is left out, saying why.

#include <optional>
#include <string>

#include "plan.h"

namespace quorble::storm {

class ScoreFolder {
 public:
  ScoreFolder();
  ~ScoreFolder();  // undoes a fault still applied and removes the folder
  ScoreFolder(const ScoreFolder&) = delete;
  ScoreFolder& operator=(const ScoreFolder&) = delete;

  // Enters a mount namespace of this process's own, its mounts private; false (with why) where
  // mounting is not allowed. The games started afterwards share it.
  bool privateMounts(std::string& why);

  std::string stateHome() const { return root_ + "/state"; }
  std::string folder() const { return stateHome() + "/quorble"; }
  std::string table() const { return folder() + "/scores"; }
  // The table's bytes as they stand, or nothing when there is no table.
  std::optional<std::string> tableText() const;

  // Applies the fault; false, with why, where it cannot be done here.
  bool apply(FolderFault fault, std::string& why);
  // What a save meets now, as row 25 ends the line of a score not kept ("Read-only file
  // system", "No space left on device").
  const std::string& expectedReason() const { return reason_; }
  FolderFault applied() const { return applied_; }
  void undo();

 private:
  std::string root_;
  bool mountsAllowed_ = false;
  FolderFault applied_ = FolderFault::none;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace quorble::storm
