#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/terminal/terminal_modes.h"

namespace quorble {

class AudioSink;

// What a signal handler needs to hand the terminal back or to take it again, prepared in
// advance, since a handler may only write and set the terminal mode.
struct RestorePlan {
  TerminalModes modes;
  std::string_view restore;  // undoes every change made so far
  std::string_view retake;   // makes them again
  // The changes have the terminal send reports of its own (the pointer's), which may be on
  // their way when it is handed back: the restore then waits for the terminal's answer to a
  // question (awaitTerminalAnswer), so that every report before it is the game's to read.
  bool reportsSent = false;
};

// The longest restore or retake text a plan can have: the handlers keep a copy in fixed
// storage, since they can allocate nothing.
inline constexpr std::size_t planTextCapacity = 256;

// Bytes the handlers put into the reader's wake-up pipe.
namespace wakeup {
inline constexpr char interrupt = 'I';  // SIGINT from outside: the break key
inline constexpr char resized = 'W';
inline constexpr char stopped = 'S';      // the terminal is handed back for a stop
inline constexpr char continued = 'C';    // the terminal is the game's again, in the foreground
inline constexpr char quit = 'Q';         // not from a handler: the reader is to end
inline constexpr char releaseKeys = 'R';  // not from a handler: held keys count as released
}  // namespace wakeup

// The signal handlers of the terminal platform. Fatal signals (SEGV, ABRT, BUS, FPE, ILL)
// restore the terminal and end as they would have, also on a thread whose file table does
// not hold the terminal; so does an exception nothing catches (std::terminate). TERM, HUP
// and QUIT restore it and end with their usual status. TSTP, and TTOU or TTIN sent from
// outside, restore it, hush the sound and stop; CONT takes it again once the game is in the
// foreground (see terminalOurs). INT and WINCH only leave a note in the wake-up pipe (and a
// flag).
//
// The terminal belongs to the foreground: the game draws, sets modes and reads keys only while
// its process group owns the terminal. Continued in the background (bg, or a continue from
// outside after a stop), it stops again at once, as the kernel stops a background job that
// touches its terminal (SIGTTOU: the shell shows it stopped, and fg continues it in the
// foreground). A process group that cannot be stopped so (an orphaned one) stays quiet instead,
// until it finds the terminal its own again. Every continue comes back as a suspension, with
// the time away.
namespace terminalSignals {

// Installs the handlers and the terminate handler on the calling thread's behalf (it
// becomes the thread that does the terminal work of the handlers) with an alternate signal
// stack. wakeFd is the write end of the reader's non-blocking wake-up pipe.
void install(int wakeFd);
// Puts the handlers that were there before back.
void uninstall();

// The sound hushed before every stop the game makes or is told of (AudioSink::hushBeforeStop);
// none until set, and none again after uninstall.
void hushBeforeStops(AudioSink* sound);

// Makes plan the one the handlers use from now on; the strings are copied. A restore or retake
// text longer than planTextCapacity is refused with std::length_error, and the plan before
// stays in use: a cut one would hand back half a terminal.
void publish(const RestorePlan& plan);
// Nothing left to restore.
void withdraw();
// Restores the terminal by the published plan, for good: input not yet read was typed into
// the game, and is dropped. Async-signal-safe: also for the reader when it finds the terminal
// gone.
void restoreNow();

// How long the terminal's answer to a status question is waited for: a terminal answers at
// once, but a slow link takes a while (a report of 10 bytes 50 ms apart is half a second).
inline constexpr std::int64_t answerWaitNanos = 500'000'000;
// Asks the terminal for its status (CSI 5 n) and waits, answerWaitNanos at most, until the
// reader has read the answer: whatever the terminal sent before it has been read by then. False
// when no answer came (none of its own to give, or the reader cannot run), and without asking
// in the background, where the answer would go to the shell. Async-signal-safe.
bool awaitTerminalAnswer(int outFd);
// The reader has read an answer to the status question.
void noteStatusAnswer();

// Whether the game may use the terminal now: it holds it, and its process group is the
// terminal's foreground. For the thread that draws, with the terminal signals blocked. It notes
// the game running at this moment. Found back in the foreground after time away with no
// continue to say so, it takes the terminal back first; found in the background, it stops the
// game there (false: the continue in the foreground takes the terminal back, once the signals
// are let through).
bool terminalOurs();

// Set by the handlers; each take clears its flag.
bool takeResize();
// The terminal has been taken back since the last take: after a stop, continued and in the
// foreground. What the terminal showed and answered may have changed meanwhile.
bool takeRetaken();
// The program was stopped and has been continued in the foreground since the last take: for
// how long it was away, in nanoseconds of the monotonic clock (several stops add up). A stop
// by TSTP (Ctrl+Z, or the signal from outside) counts from its very moment. A stop the game
// cannot see (SIGSTOP, which no program can catch) counts from the last moment the game was
// known to run (terminalOurs): at most one frame's sleep early, so a little play may be left
// out of a score, never time stopped counted in it.
std::optional<std::int64_t> takeSuspension();

// The signals whose handlers write to the terminal; blocked around every frame written.
sigset_t terminalSignalSet();

// Holds back the signals of terminalSignalSet() on this thread while it lives. letTtouThrough:
// all but SIGTTOU, for a change of the terminal's mode that must stop the game in the
// background as the kernel stops any job that tries it (and fail in an orphaned one).
class Blocked {
 public:
  explicit Blocked(bool letTtouThrough = false);
  ~Blocked();
  Blocked(const Blocked&) = delete;
  Blocked& operator=(const Blocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace terminalSignals

}  // namespace quorble
