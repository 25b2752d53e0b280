#include "harness/pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "console/cp437.h"

extern char** environ;

namespace quorble::harness {

namespace {

constexpr std::array<int, 8> kAnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::array<std::array<int, 3>, 16> kCgaPalette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

std::runtime_error systemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

ExitStatus decodeWaitStatus(int status) {
  if (WIFSIGNALED(status)) return ExitStatus::killedBy(WTERMSIG(status));
  return ExitStatus::exited(WEXITSTATUS(status));
}

// A poll timeout that does not wake before the deadline (rounded up, so the last fraction of a
// millisecond is slept rather than spun).
int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count() + 1;
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits until the process has ended (or the deadline passes) and reaps it.
std::optional<ExitStatus> reap(pid_t pid, Clock::time_point deadline) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    while (poll(&p, 1, remainingMs(deadline)) < 0 && errno == EINTR) {
    }
    close(pidfd);
  }
  int status = 0;
  pid_t got;
  while ((got = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got == pid) return decodeWaitStatus(status);
  return std::nullopt;
}

void killAndReap(pid_t pid) {
  ::kill(-pid, SIGKILL);  // the child leads its own process group
  ::kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The child's environment, built before fork so the child only calls async-signal-safe code.
std::vector<std::string> childEnvironment(const StartOptions& options) {
  std::map<std::string, std::optional<std::string>> overrides{{"TERM", "xterm-256color"},
                                                              {"LC_ALL", "C.UTF-8"}};
  for (const auto& [name, value] : options.env) overrides[name] = value;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    std::string name(entry.substr(0, entry.find('=')));
    if (!overrides.contains(name)) env.emplace_back(entry);
  }
  for (const auto& [name, value] : overrides) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& t : texts) result.push_back(t.data());
  result.push_back(nullptr);
  return result;
}

// In the child after fork: a clean signal state and no descriptors but 0, 1 and 2.
void resetChildSignals() {
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  for (int sig :
       {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGTTOU, SIGTTIN, SIGCHLD}) {
    signal(sig, SIG_DFL);
  }
  syscall(SYS_close_range, 3U, ~0U, 0U);
}

[[noreturn]] void execOrDie(const char* binary, char** argv, char** envp) {
  execve(binary, argv, envp);
  const char* msg = "pty_screen: cannot run the program\n";
  ssize_t ignored = write(2, msg, std::strlen(msg));
  (void)ignored;
  _exit(127);
}

void setNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

int pcColourOf(const VTermScreen* screen, VTermColor colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return kDefaultColour;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    int ansi = colour.indexed.idx;
    return ansiIndexOfPcColour(ansi);  // the map is its own inverse
  }
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return pcColourOfRgb(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

}  // namespace

// libvterm calls back into the screen object through these.
struct PtyScreenCallbacks {
  static void output(const char* bytes, size_t len, void* user) {
    static_cast<PtyScreen*>(user)->answer(std::string_view(bytes, len));
  }
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<PtyScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = value->boolean != 0;
    return 1;
  }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, &PtyScreenCallbacks::setTermProp, nullptr, nullptr, nullptr, nullptr,
};
}  // namespace

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  if (status.signal != 0) return out << "killed by signal " << status.signal;
  return out << "exit status " << status.code;
}

TermMode TermMode::from(const termios& t) {
  TermMode mode{t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, {}};
  mode.cc.assign(std::begin(t.c_cc), std::end(t.c_cc));
  return mode;
}

std::ostream& operator<<(std::ostream& out, const TermMode& mode) {
  std::ios_base::fmtflags saved = out.flags();
  out << std::hex << mode.iflag << ':' << mode.oflag << ':' << mode.cflag << ':' << mode.lflag;
  for (cc_t c : mode.cc) out << ':' << static_cast<int>(c);
  out.flags(saved);
  out << (mode.canonical() ? " (canonical" : " (raw") << (mode.echoes() ? ", echo)" : ")");
  return out;
}

int ansiIndexOfPcColour(int pc) {
  return kAnsiOfPc[pc & 7] + (pc & 8);
}

int pcColourOfRgb(int red, int green, int blue) {
  for (int i = 0; i < 16; ++i) {
    if (kCgaPalette[i] == std::array<int, 3>{red, green, blue}) return i;
  }
  return kOtherColour;
}

bool ambiguousWidth(char32_t glyph) {
  constexpr std::pair<char32_t, char32_t> ranges[] = {
      {0x2500, 0x254B}, {0x2550, 0x2573}, {0x2580, 0x258F}, {0x2592, 0x2595}, {0x25A0, 0x25A1},
      {0x25A3, 0x25A9}, {0x25B2, 0x25B3}, {0x25B6, 0x25B7}, {0x25BC, 0x25BD}, {0x25C0, 0x25C1},
      {0x25C6, 0x25C8}, {0x25CB, 0x25CB}, {0x25CE, 0x25D1}, {0x25E2, 0x25E5}, {0x25EF, 0x25EF}};
  for (auto [first, last] : ranges) {
    if (glyph >= first && glyph <= last) return true;
  }
  return false;
}

PtyScreen::PtyScreen() = default;

PtyScreen::~PtyScreen() {
  kill();
  if (vt_) vterm_free(vt_);
  if (master_ >= 0) close(master_);
  if (pidfd_ >= 0) close(pidfd_);
}

Clock::time_point PtyScreen::start(const std::string& binary, const StartOptions& options) {
  if (pid_ > 0) throw std::logic_error("PtyScreen::start: a program is already running");
  rows_ = options.rows;
  cols_ = options.cols;

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtyScreenCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, options.alternateScreen ? 1 : 0);
  ignoreAlternateScreen_ = !options.alternateScreen;
  cursorReports_ = options.cursorReports;
  keyboardProtocol_ = options.keyboardProtocol;
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);

  std::vector<std::string> argTexts{binary};
  argTexts.insert(argTexts.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv = pointers(argTexts);
  std::vector<std::string> envTexts = childEnvironment(options);
  std::vector<char*> envp = pointers(envTexts);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  int slave = -1;
  // The start-up figures count from here: the pty, the fork and the exec.
  const Clock::time_point started = Clock::now();
  if (openpty(&master_, &slave, nullptr, nullptr, &size) < 0) throw systemError("openpty");
  termios mode{};
  tcgetattr(slave, &mode);
  if (!options.signalKeys) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    tcsetattr(slave, TCSANOW, &mode);
  }
  modeAtStart_ = TermMode::from(mode);

  pid_ = fork();
  if (pid_ < 0) throw systemError("fork");
  if (pid_ == 0) {
    close(master_);
    if (login_tty(slave) < 0) _exit(126);
    if (!options.stdinIsTty) {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
    }
    resetChildSignals();
    execOrDie(binary.c_str(), argv.data(), envp.data());
  }
  close(slave);
  setNonBlocking(master_);
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) throw systemError("pidfd_open");
  return started;
}

void PtyScreen::writeToMaster(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{master_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void PtyScreen::answer(std::string_view bytes) {
  if (cursorReports_ == CursorReports::asDrawn) return writeToMaster(bytes);
  // libvterm answers each question at once, while the glyphs before the cursor stand:
  // ESC [ row ; column R.
  const auto number = [&](size_t& at) {
    int n = 0;
    const size_t first = at;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9')
      n = n * 10 + (bytes[at++] - '0');
    return at > first ? n : -1;
  };
  std::string changed;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = at + 2;
    const bool csi = bytes.substr(at, 2) == "\x1b[";
    const int row = csi ? number(end) : -1;
    const bool separated = row > 0 && end < bytes.size() && bytes[end] == ';';
    if (separated) ++end;
    const int column = separated ? number(end) : -1;
    if (column <= 0 || end >= bytes.size() || bytes[end] != 'R') {
      changed += bytes[at++];
      continue;
    }
    at = end + 1;
    if (cursorReports_ == CursorReports::never) continue;
    int wide = 0;
    for (int c = 1; c < column && c <= cols_ && row <= rows_; ++c) {
      wide += ambiguousWidth(cell(row, c).code) ? 1 : 0;
    }
    changed += "\x1b[" + std::to_string(row) + ";" + std::to_string(column + wide) + "R";
  }
  writeToMaster(changed);
}

void PtyScreen::followKeyboardProtocol(std::string_view bytes) {
  if (keyboardProtocol_ < 0) return;
  std::string text = keyboardCarry_ + std::string(bytes);
  keyboardCarry_.clear();
  for (size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    if (end == text.size()) {
      keyboardCarry_ = text.substr(at);
      break;
    }
    const char marker = text[end];
    if (marker != '?' && marker != '>' && marker != '<' && marker != '=') continue;
    std::vector<int> numbers{-1};
    for (++end; end < text.size(); ++end) {
      const char c = text[end];
      if (c >= '0' && c <= '9') {
        numbers.back() = std::max(numbers.back(), 0) * 10 + (c - '0');
      } else if (c == ';') {
        numbers.push_back(-1);
      } else {
        break;
      }
    }
    if (end == text.size()) {
      keyboardCarry_ = text.substr(at);
      break;
    }
    if (text[end] != 'u') continue;
    const int flags = std::max(numbers[0], 0) & keyboardProtocol_;
    switch (marker) {
      case '?':
        writeToMaster("\x1b[?" + std::to_string(keyboardFlags_) + "u");
        break;
      case '>':
        keyboardStack_.push_back(keyboardFlags_);
        keyboardFlags_ = flags;
        break;
      case '<':
        for (int n = std::max(numbers[0], 1); n > 0; --n) {
          keyboardFlags_ = keyboardStack_.empty() ? 0 : keyboardStack_.back();
          if (!keyboardStack_.empty()) keyboardStack_.pop_back();
        }
        break;
      default: {  // =: set all (mode 1, the default), set these (2) or reset these (3)
        const int mode = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1;
        keyboardFlags_ = mode == 1   ? flags
                         : mode == 2 ? keyboardFlags_ | flags
                                     : keyboardFlags_ & ~flags;
      }
    }
  }
}

bool PtyScreen::waitForRawMode(milliseconds within) {
  auto deadline = Clock::now() + within;
  for (;;) {
    if (!modeNow().canonical()) return true;
    if (closed_ || Clock::now() >= deadline) return false;
    // The mode change itself makes no event to wait for: look again every few milliseconds.
    pumpOnce(std::min(deadline, Clock::now() + milliseconds(5)));
  }
}

bool PtyScreen::sendKeys(std::string_view bytes, milliseconds rawWithin, bool waitForRaw) {
  if (waitForRaw && !waitForRawMode(rawWithin)) return false;
  writeToMaster(bytes);
  return true;
}

bool PtyScreen::pumpOnce(Clock::time_point deadline) {
  const bool reading = !closed_ && master_ >= 0;
  const bool watching = pidfd_ >= 0 && !status_;
  if (!reading && !watching) return false;
  pollfd fds[2] = {{reading ? master_ : -1, POLLIN, 0}, {watching ? pidfd_ : -1, POLLIN, 0}};
  const int ready = poll(fds, 2, remainingMs(deadline));
  if (ready < 0 && errno == EINTR) return true;
  if (ready <= 0) return false;
  if (fds[1].revents & POLLIN) noteEnd();
  if (fds[0].revents == 0) return true;
  char buffer[65536];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  const Clock::time_point arrived = Clock::now();
  if (n > 0) {
    output_.append(buffer, static_cast<size_t>(n));
    reads_.push_back(ReadMark{arrived, output_.size()});
    feed(buffer, static_cast<size_t>(n), arrived);
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  // EIO (or end of file): the program closed its side, and all it wrote has been read.
  closed_ = true;
  closedAt_ = arrived;
  return watching;
}

void PtyScreen::noteEnd() {
  endedAt_ = Clock::now();
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  status_ = decodeWaitStatus(status);
}

void PtyScreen::feed(const char* bytes, size_t len, Clock::time_point arrived) {
  followKeyboardProtocol(std::string_view(bytes, len));
  std::string kept;
  if (ignoreAlternateScreen_) {
    kept.assign(bytes, len);
    for (std::string_view mode : {"\x1b[?1049h", "\x1b[?1049l"}) {
      for (size_t at; (at = kept.find(mode)) != std::string::npos;) kept.erase(at, mode.size());
    }
    bytes = kept.data();
    len = kept.size();
  }
  if (openWatches_ == 0) {
    vterm_input_write(vt_, bytes, len);
    return;
  }
  // Piece by piece, each ending just before an escape sequence, so a state that the same read
  // draws over is still seen.
  size_t start = 0;
  while (start < len) {
    const void* esc = std::memchr(bytes + start + 1, '\x1b', len - start - 1);
    size_t end = esc ? static_cast<size_t>(static_cast<const char*>(esc) - bytes) : len;
    vterm_input_write(vt_, bytes + start, end - start);
    checkWatches(arrived);
    start = end;
  }
}

void PtyScreen::checkWatches(Clock::time_point arrived) {
  for (auto& watch : watches_) {
    if (!watch->at_ && watch->predicate_()) {
      watch->at_ = arrived;
      --openWatches_;
    }
  }
}

const Sighting& PtyScreen::watchFor(std::function<bool()> predicate) {
  auto watch = std::make_unique<Sighting>();
  watch->predicate_ = std::move(predicate);
  watches_.push_back(std::move(watch));
  ++openWatches_;
  checkWatches(Clock::now());
  return *watches_.back();
}

bool PtyScreen::waitFor(const std::function<bool()>& predicate, milliseconds within) {
  auto deadline = Clock::now() + within;
  for (;;) {
    if (predicate()) return true;
    if (closed_ || Clock::now() >= deadline) return false;
    pumpOnce(deadline);
  }
}

bool PtyScreen::waitForText(int row, int col, std::string_view expected, milliseconds within) {
  return waitFor(
      [&] { return row <= rows_ && col <= cols_ && text(row, col).starts_with(expected); }, within);
}

bool PtyScreen::waitForTextAnywhere(std::string_view expected, milliseconds within) {
  return waitFor([&] { return contains(expected); }, within);
}

void PtyScreen::pumpFor(milliseconds duration) {
  auto deadline = Clock::now() + duration;
  while (!closed_ && Clock::now() < deadline) pumpOnce(deadline);
}

ScreenCell PtyScreen::cell(int row, int col) const {
  if (!screen_ || row < 1 || row > rows_ || col < 1 || col > cols_) {
    throw std::out_of_range("PtyScreen::cell(" + std::to_string(row) + ", " + std::to_string(col) +
                            ") outside the screen");
  }
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw);
  ScreenCell result;
  result.code = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  result.glyph.clear();
  if (raw.chars[0] == 0) {
    result.glyph.push_back(' ');
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
      appendUtf8(result.glyph, static_cast<char32_t>(raw.chars[i]));
    }
  }
  result.fg = pcColourOf(screen_, raw.fg, true);
  result.bg = pcColourOf(screen_, raw.bg, false);
  result.bold = raw.attrs.bold != 0;
  result.blink = raw.attrs.blink != 0;
  result.reverse = raw.attrs.reverse != 0;
  return result;
}

std::string PtyScreen::glyphAt(int row, int col) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw);
  if (raw.chars[0] == static_cast<uint32_t>(-1)) return {};  // right half of a wide glyph
  if (raw.chars[0] == 0) return " ";
  std::string glyph;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
    appendUtf8(glyph, static_cast<char32_t>(raw.chars[i]));
  }
  return glyph;
}

// Only the glyphs, not the colours: the waits read text after every read of the pty.
std::string PtyScreen::text(int row, int col, int len) const {
  int last = len < 0 ? cols_ : std::min(cols_, col + len - 1);
  std::string result;
  for (int c = col; c <= last; ++c) result += glyphAt(row, c);
  return result;
}

std::string PtyScreen::text40(int row, int c, int len) const {
  int last = len < 0 ? cols_ / 2 : std::min(cols_ / 2, c + len - 1);
  std::string result;
  for (int i = c; i <= last; ++i) result += glyphAt(row, 2 * i - 1);
  return result;
}

std::string PtyScreen::rowText(int row) const {
  std::string line = text(row);
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

bool PtyScreen::contains(std::string_view expected) const {
  for (int row = 1; row <= rows_; ++row) {
    if (text(row).find(expected) != std::string::npos) return true;
  }
  return false;
}

std::string PtyScreen::dump() const {
  std::ostringstream out;
  out << "screen " << rows_ << "x" << cols_ << (altScreen_ ? ", alternate" : ", main")
      << (cursorVisible_ ? ", cursor shown" : ", cursor hidden") << " at " << cursorRow() << ","
      << cursorCol() << "\n";
  for (int row = 1; row <= rows_; ++row) {
    out << std::setw(2) << row << "|" << rowText(row) << "\n";
  }
  return out.str();
}

int PtyScreen::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int PtyScreen::cursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

void PtyScreen::resize(int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (ioctl(master_, TIOCSWINSZ, &size) < 0) throw systemError("TIOCSWINSZ");
  vterm_set_size(vt_, rows, cols);
  rows_ = rows;
  cols_ = cols;
}

void PtyScreen::hangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
  if (!closed_) {
    closed_ = true;
    closedAt_ = Clock::now();
  }
}

std::optional<ExitStatus> PtyScreen::waitExit(milliseconds within) {
  auto deadline = Clock::now() + within;
  while ((!closed_ || !status_) && Clock::now() < deadline && pumpOnce(deadline)) {
  }
  return status_;
}

TermMode PtyScreen::modeNow() const {
  termios mode{};
  if (master_ < 0 || tcgetattr(master_, &mode) < 0) throw systemError("tcgetattr");
  return TermMode::from(mode);
}

void PtyScreen::kill() {
  if (pid_ > 0 && !status_) {
    killAndReap(pid_);
    status_ = ExitStatus::killedBy(SIGKILL);
  }
}

PipedRun runWithoutTerminal(const std::string& binary, const std::string& stdinPath,
                            milliseconds within, const std::vector<std::string>& args) {
  auto deadline = Clock::now() + within;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) < 0 || pipe2(err, O_CLOEXEC) < 0) throw systemError("pipe");
  std::vector<std::string> argTexts{binary};
  argTexts.insert(argTexts.end(), args.begin(), args.end());
  std::vector<char*> argv = pointers(argTexts);
  std::vector<std::string> envTexts = childEnvironment({});
  std::vector<char*> envp = pointers(envTexts);

  pid_t pid = fork();
  if (pid < 0) throw systemError("fork");
  if (pid == 0) {
    setsid();  // no controlling terminal either
    int in = open(stdinPath.c_str(), O_RDONLY);
    if (in < 0) _exit(126);
    dup2(in, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    resetChildSignals();
    execOrDie(binary.c_str(), argv.data(), envp.data());
  }
  close(out[1]);
  close(err[1]);

  PipedRun run;
  std::array<pollfd, 2> fds{pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0}};
  std::array<std::string*, 2> sinks{&run.out, &run.err};
  int open = 2;
  while (open > 0 && Clock::now() < deadline) {
    if (poll(fds.data(), fds.size(), remainingMs(deadline)) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  run.status = reap(pid, deadline);
  if (!run.status) killAndReap(pid);
  return run;
}

}  // namespace quorble::harness
