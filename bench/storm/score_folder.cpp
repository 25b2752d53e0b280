/*
 * Owns a temporary folder and makes the score folder inside it refuse writes in a chosen way.
 * privateMounts has to succeed before apply may mount anything; without it, only the permission
 * variant is open, and not to root. apply begins with undo, so one fault replaces another instead
 * of piling up on it. undo tells from mounted_ whether to unmount or to give the permissions back.
 */
#include "score_folder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorble::storm {

namespace fs = std::filesystem;

namespace {

std::string errorText() {
  return std::strerror(errno);
}

// Writes until the file system has no block left.
void fillUp(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Single bytes take up whatever room is left when a whole block no longer gets in.
  while (::write(fd, "x", 1) > 0) {
  }
  ::close(fd);
}

}  // namespace

ScoreFolder::ScoreFolder() {
  char pattern[] = "/tmp/quorble-storm-XXXXXX";
  if (::mkdtemp(pattern) != nullptr) root_ = pattern;
}

ScoreFolder::~ScoreFolder() {
  // A fault must go first: files on a read-only mount cannot be deleted, nor can a folder that is
  // a mount point.
  undo();
  std::error_code error;
  if (!root_.empty()) fs::remove_all(root_, error);
}

bool ScoreFolder::privateMounts(std::string& why) {
  if (::unshare(CLONE_NEWNS) != 0) {
    why = "no mount namespace of the storm's own: " + errorText();
    return false;
  }
  // The new namespace starts with copies of the mounts, and shared ones would still pass changes
  // back to the machine. This must follow unshare, or it would alter the machine's own mounts.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = "its mounts cannot be made private: " + errorText();
    return false;
  }
  mountsAllowed_ = true;
  return true;
}

std::optional<std::string> ScoreFolder::tableText() const {
  std::ifstream in(table(), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ScoreFolder::apply(FolderFault fault, std::string& why) {
  undo();
  std::error_code error;
  fs::create_directories(folder(), error);
  if (fault == FolderFault::none) return true;
  const std::string at = folder();
  if (fault == FolderFault::readOnly) {
    if (mountsAllowed_) {
      // Binding the folder to itself makes it a mount with flags of its own. The read-only flag
      // takes a second call, because the first bind ignores it.
      if (::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          ::mount(nullptr, at.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        // The text is taken before umount2, which could change errno.
        why = "cannot mount the folder read-only: " + errorText();
        ::umount2(at.c_str(), MNT_DETACH);
        return false;
      }
      mounted_ = true;
      reason_ = "Read-only file system";
    } else if (::geteuid() != 0) {
      ::chmod(at.c_str(), 0500);
      reason_ = "Permission denied";
    } else {
      // Permission bits do not stop root, so the chmod above would cause no failed save.
      why = "root writes in any folder, and mounting is not allowed here";
      return false;
    }
  } else {
    if (!mountsAllowed_) {
      why = "mounting is not allowed here";
      return false;
    }
    // Read before mounting, because the new file system hides the table beneath it.
    const std::optional<std::string> old = tableText();
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=16k,mode=0700") != 0) {
      why = "cannot mount a small file system: " + errorText();
      return false;
    }
    mounted_ = true;
    // The table as it stands goes on the small disk, then the rest is filled.
    if (old) std::ofstream(table(), std::ios::binary) << *old;
    fillUp(at + "/filler");
    reason_ = "No space left on device";
  }
  // Set only on success, so undo has nothing to do after a failed apply.
  applied_ = fault;
  return true;
}

void ScoreFolder::undo() {
  if (applied_ == FolderFault::none) return;
  // MNT_DETACH takes the mount away even while a game has files open on it. After a full disk, the
  // table from before the fault shows again.
  if (mounted_) {
    ::umount2(folder().c_str(), MNT_DETACH);
    mounted_ = false;
  } else {
    ::chmod(folder().c_str(), 0700);
  }
  applied_ = FolderFault::none;
  reason_.clear();
}

}  // namespace quorble::storm
