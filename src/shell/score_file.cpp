#include "shell/score_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace quorble {

namespace {

constexpr const char* tableName_ = "scores";
constexpr const char* newTableName = "scores.new";
constexpr const char* lockName = "scores.lock";

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, for the errors a close reports.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::string errorText(int error) {
  return std::strerror(error);
}

bool absolute(const char* path) {
  return path != nullptr && path[0] == '/';
}

// Opens the folder, making it and any folder above it that is missing (each for the player
// alone). The folder must be the player's own.
struct OpenedFolder {
  int fd = -1;
  int error = 0;
  std::string whyNot;
};
OpenedFolder openFolder(const std::string& folder, bool make) {
  OpenedFolder out;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && make) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
      const std::string part = folder.substr(0, slash);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
        out.error = errno;
        out.whyNot = "cannot make " + part + ": " + errorText(errno);
        return out;
      }
      if (slash == std::string::npos) break;
    }
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) {
    out.error = errno;
    out.whyNot = "cannot open " + folder + ": " + errorText(errno);
    return out;
  }
  struct stat about {};
  if (::fstat(fd, &about) != 0 || about.st_uid != ::geteuid()) {
    ::close(fd);
    out.error = EPERM;
    out.whyNot = folder + " belongs to another user";
    return out;
  }
  out.fd = fd;
  return out;
}

// The table in the folder as it stands. A symbolic link in its place is not followed.
struct TableRead {
  ScoresRead read;
  bool symlink = false;
  bool regular = false;
};
TableRead readTable(int folder) {
  TableRead out;
  ScoresRead& r = out.read;
  auto notTrusted = [&](std::string why) {
    r.kind = ScoresRead::Kind::notTrusted;
    r.why = std::move(why);
    return out;
  };
  Fd fd(::openat(folder, tableName_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return out;
    if (errno == ELOOP) {
      out.symlink = true;
      return notTrusted("a symbolic link");
    }
    r.kind = ScoresRead::Kind::unreadable;
    r.why = errorText(errno);
    return out;
  }
  struct stat about {};
  if (::fstat(fd.get(), &about) != 0) {
    r.kind = ScoresRead::Kind::unreadable;
    r.why = errorText(errno);
    return out;
  }
  if (!S_ISREG(about.st_mode)) return notTrusted("not a plain file");
  out.regular = true;
  // One byte beyond the limit tells a table that is too large.
  std::string text(scoreTableLimit + 1, '\0');
  std::size_t have = 0;
  while (have < text.size()) {
    const ssize_t got = ::read(fd.get(), text.data() + have, text.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      r.kind = ScoresRead::Kind::unreadable;
      r.why = errorText(errno);
      return out;
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  text.resize(have);
  ParsedScores parsed = parseScoreTable(text);
  if (!parsed.table) return notTrusted(parsed.fault);
  r.kind = ScoresRead::Kind::table;
  r.table = std::move(*parsed.table);
  return out;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

// Takes the lock, waiting at most `wait` for another game to let it go.
bool takeLock(int fd, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Keeps the untrusted table beside the new one, under a name of its own with today's date.
bool keepAside(int folder, bool regular, std::string& asideName) {
  const std::string base = std::string(tableName_) + ".bad-" + todaysDate();
  for (int n = 1; n < 100; ++n) {
    asideName = n == 1 ? base : base + "." + std::to_string(n);
    // A plain file gets a second name and the table's own name keeps it until the new one
    // replaces it; anything else is moved aside.
    const int done =
        regular ? ::linkat(folder, tableName_, folder, asideName.c_str(), 0)
                : ::renameat2(folder, tableName_, folder, asideName.c_str(), RENAME_NOREPLACE);
    if (done == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

ScoreFolder scoreFolder(const char* xdgStateHome, const char* home) {
  // A relative or empty XDG_STATE_HOME is not a place to write in.
  if (absolute(xdgStateHome)) return {std::string(xdgStateHome) + "/quorble", {}};
  if (home == nullptr || home[0] == '\0') return {{}, "HOME is not set"};
  if (!absolute(home)) return {{}, "HOME is not an absolute path"};
  return {std::string(home) + "/.local/state/quorble", {}};
}

ScoreFolder scoreFolderOfThisUser() {
  return scoreFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

ScoresRead ScoreFile::read() const {
  const OpenedFolder opened = openFolder(folder_, false);
  if (opened.fd < 0) {
    ScoresRead r;
    if (opened.error != ENOENT) {
      r.kind = ScoresRead::Kind::unreadable;
      r.why = opened.whyNot;
    }
    return r;
  }
  const Fd folder(opened.fd);
  ScoresRead r = readTable(folder.get()).read;
  if (r.kind == ScoresRead::Kind::unreadable) r.why = "cannot read " + path() + ": " + r.why;
  return r;
}

ScoresSaved ScoreFile::save(const ScoreEntry& entry) {
  ScoresSaved out;
  auto fail = [&](std::string why) {
    out.whyNot = std::move(why);
    return out;
  };
  const OpenedFolder opened = openFolder(folder_, true);
  if (opened.fd < 0) return fail(opened.whyNot);
  const Fd folder(opened.fd);

  // Held until the new table is in place (the descriptor's close lets it go).
  const Fd lock(::openat(folder.get(), lockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (lock.get() < 0) return fail("cannot write in " + folder_ + ": " + errorText(errno));
  if (!takeLock(lock.get(), lockWait)) {
    return fail("the score table in " + folder_ + " was busy with another game");
  }

  const TableRead old = readTable(folder.get());
  if (old.read.kind == ScoresRead::Kind::unreadable) {
    return fail("cannot read " + path() + ": " + old.read.why);
  }
  if (old.read.kind == ScoresRead::Kind::table) out.table = old.read.table;
  out.place = out.table.add(entry);

  // The new table whole in a file of its own, on the disk, before it takes the table's name.
  // A temporary file left by a save that was cut short goes first.
  if (::unlinkat(folder.get(), newTableName, 0) != 0 && errno != ENOENT) {
    return fail("cannot write in " + folder_ + ": " + errorText(errno));
  }
  {
    Fd fresh(::openat(folder.get(), newTableName,
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fresh.get() < 0) return fail("cannot write in " + folder_ + ": " + errorText(errno));
    if (!writeAll(fresh.get(), formatScoreTable(out.table)) || ::fsync(fresh.get()) != 0 ||
        fresh.close() != 0) {
      const int error = errno;
      ::unlinkat(folder.get(), newTableName, 0);
      return fail("cannot write " + folder_ + "/" + newTableName + ": " + errorText(error));
    }
  }

  if (old.read.kind == ScoresRead::Kind::notTrusted && !old.symlink &&
      !keepAside(folder.get(), old.regular, out.keptAside)) {
    const int error = errno;
    ::unlinkat(folder.get(), newTableName, 0);
    return fail("cannot keep the old table " + path() + " aside: " + errorText(error));
  }
  if (beforeRename) beforeRename();
  // The rename replaces a symbolic link itself, never what it points to.
  if (::renameat(folder.get(), newTableName, folder.get(), tableName_) != 0) {
    const int error = errno;
    ::unlinkat(folder.get(), newTableName, 0);
    return fail("cannot replace " + path() + ": " + errorText(error));
  }
  if (::fsync(folder.get()) != 0 && errno != EINVAL) {
    return fail("cannot flush " + folder_ + ": " + errorText(errno));
  }
  out.kept = true;
  return out;
}

KeptScore FileScoreKeeper::keep(Level level, int score) {
  KeptScore kept;
  if (folder_.path.empty()) {
    kept.whyNot = folder_.whyNone;
  } else {
    ScoreFile file(folder_.path);
    const ScoresSaved saved = file.save({level, score, tableName(loginName()), todaysDate()});
    kept.kept = saved.kept;
    kept.place = saved.place;
    kept.best = saved.table.best(level);
    kept.whyNot = saved.whyNot;
  }
  if (!kept.kept) {
    ++notKept_;
    lastWhy_ = kept.whyNot;
  }
  return kept;
}

std::string FileScoreKeeper::notKeptLine() const {
  if (notKept_ == 0) return {};
  const std::string what = notKept_ == 1
                               ? "your squash score was not kept"
                               : std::to_string(notKept_) + " squash scores were not kept";
  return "quorble: " + what + ": " + lastWhy_ + "\n";
}

std::string loginName() {
  if (const passwd* user = ::getpwuid(::geteuid());
      user != nullptr && user->pw_name != nullptr && user->pw_name[0] != '\0') {
    return user->pw_name;
  }
  for (const char* variable : {"LOGNAME", "USER"}) {
    if (const char* name = std::getenv(variable); name != nullptr && name[0] != '\0') return name;
  }
  return "unknown";
}

std::string todaysDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[16] = "1970-01-01";
  if (::localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

}  // namespace quorble
