#include "console/terminal/terminal_signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string>

#include "console/audio_sink.h"
#include "console/monotonic_clock.h"
#include "console/terminal/terminal_io.h"

namespace quorble::terminalSignals {

namespace {

constexpr std::array<int, 5> fatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::array<int, 9> otherSignals = {SIGTERM, SIGHUP,  SIGQUIT, SIGTSTP, SIGTTOU,
                                             SIGTTIN, SIGCONT, SIGINT,  SIGWINCH};

struct Slot {
  TerminalModes modes;
  // Which file modes.outFd is, so a handler can tell whether its thread's file table has it.
  bool outKnown = false;
  dev_t outDevice = 0;
  ino_t outInode = 0;
  char restore[planTextCapacity] = {};
  std::size_t restoreLength = 0;
  char retake[planTextCapacity] = {};
  std::size_t retakeLength = 0;
  bool reportsSent = false;
};

// Two slots, so a new plan is written beside the one a handler may be reading.
Slot slots[2];
std::atomic<int> activeSlot{-1};
std::atomic<int> wakeFd{-1};
std::atomic<bool> resizePending{false};
std::atomic<AudioSink*> soundToHush{nullptr};
std::atomic<bool> retakenPending{false};
std::atomic<unsigned> statusAnswers{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "a handler reads it");

// How the game holds the terminal.
enum class Hold : int {
  held,
  handedBack,   // restored for a stop (TSTP): as it was found
  leftAsItWas,  // a stop the game did not see left the terminal as the game had it
};
std::atomic<Hold> hold{Hold::held};
// Since when the game has been away from the terminal (stopped, or continued in the
// background), or -1 while it holds it; and the last moment it was known to run. Monotonic.
std::atomic<std::int64_t> awaySince{-1};
std::atomic<std::int64_t> lastRunning{0};
// Nanoseconds away since the last take, or -1 when the program has not been away.
std::atomic<std::int64_t> suspendedNanos{-1};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "a handler updates it");
static_assert(std::atomic<Hold>::is_always_lock_free, "a handler updates it");
pthread_t mainThread;

struct sigaction previousFatal[fatalSignals.size()];
struct sigaction previousOther[otherSignals.size()];
std::terminate_handler previousTerminate = nullptr;
bool installed = false;

// How long a thread that cannot reach the terminal waits for the main thread to end the
// process before it ends it itself.
constexpr int handOverMillis = 1000;

alignas(16) char alternateStack[64 * 1024];

void wake(char note) {
  const int fd = wakeFd.load();
  if (fd >= 0) {
    // A full pipe already holds a note that wakes the reader.
    [[maybe_unused]] const ssize_t n = ::write(fd, &note, 1);
  }
}

// tcsetattr from a process that is not in the foreground would stop it with SIGTTOU.
void setMode(int fd, const termios& mode) {
  sigset_t ttou;
  sigset_t previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &previous);
  ::tcsetattr(fd, TCSANOW, &mode);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void addSuspension(std::int64_t nanos) {
  std::int64_t before = suspendedNanos.load();
  while (!suspendedNanos.compare_exchange_weak(before, (before < 0 ? 0 : before) + nanos)) {
  }
}

// The game no longer holds the terminal, since `since` at the latest.
void leave(Hold how, std::int64_t since) {
  Hold held = Hold::held;
  hold.compare_exchange_strong(held, how);
  std::int64_t notAway = -1;
  awaySince.compare_exchange_strong(notAway, since);
}

// Every change made again, in the foreground. A terminal left as the game had it is handed
// back first, so each change is made once: the keyboard protocol pushed once more would stay
// pushed after the game.
void takeBack(const Slot& slot) {
  const Hold was = hold.exchange(Hold::held);
  if (slot.modes.modeChanged) setMode(slot.modes.inFd, slot.modes.rawMode);
  if (was == Hold::leftAsItWas) writeAll(slot.modes.outFd, slot.restore, slot.restoreLength);
  if (was != Hold::held) writeAll(slot.modes.outFd, slot.retake, slot.retakeLength);
  const std::int64_t now = monotonicNow();
  const std::int64_t since = awaySince.exchange(-1);
  if (since >= 0) addSuspension(now - since);
  lastRunning.store(now);
  retakenPending.store(true);
  wake(wakeup::continued);
}

bool continuePending() {
  sigset_t pending;
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1;
}

void hushSound() {
  if (AudioSink* sound = soundToHush.load()) sound->hushBeforeStop();
}

// A stop signal with its usual action, this thread letting it through: the handler, which
// would take it for a stop from outside, stands aside meanwhile. Returns once continued (at
// once in an orphaned process group, where the kernel drops a stop). wholeJob: to every
// process of the job, as the kernel stops a background job that touches its terminal.
void stopByUsualAction(int sig, bool wholeJob) {
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  struct sigaction ours {};
  ::sigaction(sig, &usual, &ours);
  sigset_t only;
  sigset_t previous;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, &previous);
  if (wholeJob) {
    ::kill(0, sig);
  } else {
    ::raise(sig);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::sigaction(sig, &ours, nullptr);
}

// On the main thread, away from the terminal: takes it back in the foreground. In the
// background the whole job stops again, as the kernel stops a background job that writes to
// its terminal, and the continue of a later fg goes on from here. A process group no shell
// watches over (an orphaned one) cannot be stopped so: the game stays off the terminal, and
// the time away so far goes to the suspension, so that a rally pauses meanwhile.
void comeBack() {
  const int index = activeSlot.load();
  if (index < 0) return;
  const Slot& slot = slots[index];
  if (inForeground(slot.modes.inFd)) {
    takeBack(slot);
    return;
  }
  hushSound();
  stopByUsualAction(SIGTTOU, true);  // the handler holds CONT back: it is pending once continued
  if (continuePending()) return;
  const std::int64_t now = monotonicNow();
  addSuspension(now - awaySince.exchange(now));
}

// Undoes every change by the plan. Reports the terminal sends of its own may be on their way:
// the reader, running beside the main thread, takes in everything up to the answer to a last
// question. Not from another thread (a fault there, or the reader finding the terminal gone),
// nor once the terminal is gone.
void handBack(const Slot& slot) {
  const bool written = writeAll(slot.modes.outFd, slot.restore, slot.restoreLength);
  if (written && slot.reportsSent && pthread_equal(pthread_self(), mainThread)) {
    awaitTerminalAnswer(slot.modes.outFd);
  }
  // In the background (ended after a stop it did not see) the mode is the shell's by now.
  if (slot.modes.modeChanged && inForeground(slot.modes.inFd)) {
    setMode(slot.modes.inFd, slot.modes.normalMode);
  }
}

void endBy(int sig) {
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  ::sigaction(sig, &usual, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

void stopHere(int sig);

void onTerminalSignal(int sig) {
  const int savedErrno = errno;
  switch (sig) {
    case SIGINT:
      wake(wakeup::interrupt);
      break;
    case SIGWINCH:
      resizePending.store(true);
      wake(wakeup::resized);
      break;
    default:
      // The thread that writes frames holds these back while it writes, so terminal work
      // done there never cuts a frame's sequence in half.
      if (!pthread_equal(pthread_self(), mainThread)) {
        pthread_kill(mainThread, sig);
        break;
      }
      if (sig == SIGTSTP || sig == SIGTTOU || sig == SIGTTIN) {
        stopHere(sig);
      } else if (sig == SIGCONT) {
        // A stop the game did not see (SIGSTOP, or a stop for touching the terminal from the
        // background) left the terminal as the game had it, and the game was last known to
        // run at lastRunning; after a stop it saw, both are noted already.
        leave(Hold::leftAsItWas, lastRunning.load());
        comeBack();
      } else {
        restoreNow();
        endBy(sig);
      }
  }
  errno = savedErrno;
}

// A stop the game is told of: Ctrl+Z (TSTP), or TSTP, TTOU or TTIN from outside.
void stopHere(int sig) {
  // Before the first change there is nothing to hand back: the continue finds the terminal as
  // the game then has it. Handed back for a while, input is left alone, for the shell once it
  // has the terminal.
  if (hold.load() == Hold::held && activeSlot.load() >= 0) {
    handBack(slots[activeSlot.load()]);
    leave(Hold::handedBack, monotonicNow());
  }
  // Keys held now may come up while the game is stopped, where it cannot see them.
  wake(wakeup::stopped);
  hushSound();
  stopByUsualAction(sig, false);  // stops here until continued
  // The continue's own handler, held back until this one ends, takes the terminal back; in an
  // orphaned process group the game was never stopped, and no continue comes.
  if (!continuePending()) comeBack();
}

// A descriptor number means the terminal only in a file table that has it there: the sound
// threads run with a table of their own, where 0 to 2 are /dev/null.
bool terminalReachable(const Slot& slot) {
  struct stat now {};
  return slot.outKnown && ::fstat(slot.modes.outFd, &now) == 0 && now.st_dev == slot.outDevice &&
         now.st_ino == slot.outInode;
}

void onFatalSignal(int sig) {
  const int index = activeSlot.load();
  if (index >= 0 && !pthread_equal(pthread_self(), mainThread) &&
      !terminalReachable(slots[index])) {
    // The main thread shares the program's file table: it restores the terminal and ends the
    // process by this same signal. This thread waits here and does not run on; should the
    // main thread not manage, the signal still ends the process below.
    pthread_kill(mainThread, sig);
    ::poll(nullptr, 0, handOverMillis);
  } else {
    restoreNow();
  }
  // Ends as the signal would have, with its core dump: the default action, raised here (a
  // fault's own signal stays blocked until then, so it cannot recur in between).
  endBy(sig);
}

// An exception nothing caught: the terminal first, then the usual report on stderr (readable
// now) and abort, whose signal finds nothing left to restore.
[[noreturn]] void onTerminate() {
  restoreNow();
  withdraw();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

}  // namespace

void install(int fd) {
  if (installed) return;
  installed = true;
  mainThread = pthread_self();
  hold.store(Hold::held);
  awaySince.store(-1);
  lastRunning.store(monotonicNow());
  wakeFd.store(fd);

  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);

  struct sigaction fatal {};
  fatal.sa_handler = onFatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_ONSTACK;
  for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
    ::sigaction(fatalSignals[i], &fatal, &previousFatal[i]);
  }

  struct sigaction other {};
  other.sa_handler = onTerminalSignal;
  other.sa_mask = terminalSignalSet();
  other.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < otherSignals.size(); ++i) {
    ::sigaction(otherSignals[i], &other, &previousOther[i]);
  }
  previousTerminate = std::set_terminate(onTerminate);
}

void uninstall() {
  if (!installed) return;
  installed = false;
  std::set_terminate(previousTerminate);
  for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
    ::sigaction(fatalSignals[i], &previousFatal[i], nullptr);
  }
  for (std::size_t i = 0; i < otherSignals.size(); ++i) {
    ::sigaction(otherSignals[i], &previousOther[i], nullptr);
  }
  wakeFd.store(-1);
  soundToHush.store(nullptr);
  stack_t none{};
  none.ss_flags = SS_DISABLE;
  ::sigaltstack(&none, nullptr);
}

void hushBeforeStops(AudioSink* sound) {
  soundToHush.store(sound);
}

void publish(const RestorePlan& plan) {
  for (const std::string_view text : {plan.restore, plan.retake}) {
    if (text.size() > planTextCapacity) {
      throw std::length_error("terminal restore plan: a text of " + std::to_string(text.size()) +
                              " bytes, " + std::to_string(planTextCapacity) + " at most");
    }
  }
  const int next = activeSlot.load() == 0 ? 1 : 0;
  Slot& slot = slots[next];
  slot.modes = plan.modes;
  struct stat out {};
  slot.outKnown = ::fstat(plan.modes.outFd, &out) == 0;
  slot.outDevice = out.st_dev;
  slot.outInode = out.st_ino;
  slot.restoreLength = plan.restore.size();
  std::copy_n(plan.restore.data(), slot.restoreLength, slot.restore);
  slot.retakeLength = plan.retake.size();
  std::copy_n(plan.retake.data(), slot.retakeLength, slot.retake);
  slot.reportsSent = plan.reportsSent;
  activeSlot.store(next);
}

void withdraw() {
  activeSlot.store(-1);
}

void restoreNow() {
  const int index = activeSlot.load();
  // Handed back for a stop, the terminal is as it was found; the shell may be using it.
  if (index < 0 || hold.load() == Hold::handedBack) return;
  const Slot& slot = slots[index];
  handBack(slot);
  if (slot.modes.modeChanged && inForeground(slot.modes.inFd)) ::tcflush(slot.modes.inFd, TCIFLUSH);
}

bool awaitTerminalAnswer(int outFd) {
  constexpr std::string_view question = "\x1b[5n";
  // In the background the answer would go to the job in the foreground: the shell.
  if (!inForeground(outFd)) return false;
  const unsigned before = statusAnswers.load();
  if (!writeAll(outFd, question)) return false;
  const std::int64_t until = monotonicNow() + answerWaitNanos;
  while (statusAnswers.load() == before) {
    if (monotonicNow() >= until) return false;
    ::poll(nullptr, 0, 1);
  }
  return true;
}

void noteStatusAnswer() {
  statusAnswers.fetch_add(1);
}

bool takeResize() {
  return resizePending.load(std::memory_order_relaxed) && resizePending.exchange(false);
}

bool terminalOurs() {
  const int index = activeSlot.load();
  if (index < 0) return true;
  const Slot& slot = slots[index];
  const std::int64_t now = monotonicNow();
  lastRunning.store(now);
  if (inForeground(slot.modes.inFd)) {
    if (hold.load() != Hold::held) takeBack(slot);
    return true;
  }
  leave(Hold::leftAsItWas, now);
  comeBack();
  return false;
}

bool takeRetaken() {
  return retakenPending.load(std::memory_order_relaxed) && retakenPending.exchange(false);
}

std::optional<std::int64_t> takeSuspension() {
  if (suspendedNanos.load(std::memory_order_relaxed) < 0) return std::nullopt;
  const std::int64_t nanos = suspendedNanos.exchange(-1);
  if (nanos < 0) return std::nullopt;
  return nanos;
}

sigset_t terminalSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : otherSignals) sigaddset(&set, sig);
  return set;
}

Blocked::Blocked(bool letTtouThrough) {
  sigset_t set = terminalSignalSet();
  if (letTtouThrough) sigdelset(&set, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

Blocked::~Blocked() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace quorble::terminalSignals
