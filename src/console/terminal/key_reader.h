#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "console/pointer_place.h"
#include "console/terminal/key_decoder.h"

namespace quorble {

class KeyboardInput;

// What the reader tells the thread that draws, by flags it reads when it presents.
struct ReaderAlerts {
  std::atomic<bool> repaint{false};          // Ctrl+L
  std::atomic<bool> protocolOffered{false};  // the terminal answered the keyboard protocol query
  // The terminal reports key repeats and releases: the reader repeats held keys itself.
  std::atomic<bool> eventTypesGranted{false};
  // The game has just asked the terminal for its keyboard flags: the answer may come in pieces.
  std::atomic<bool> protocolQuestionAsked{false};
  std::atomic<bool> lost{false};  // end of file or an error on the terminal
  // The column of the awaited cursor report, 0 until it came.
  std::atomic<int> cursorReportColumn{0};
  // The terminal's size as the drawing thread last learnt it (rows << 16 | columns): where the
  // frame stands on it, and so which of its cells the pointer is over.
  std::atomic<std::uint32_t> terminalSize{25u << 16 | 80u};
  void noteTerminalSize(int rows, int columns) {
    terminalSize.store(static_cast<std::uint32_t>(rows) << 16 | static_cast<std::uint32_t>(columns),
                       std::memory_order_relaxed);
  }
  // The frame's cell under a terminal's cell, by the size last noted.
  PointerPlace frameCellOf(int row, int column) const;
};

// The thread that reads the terminal: blocks in poll on the terminal and the wake-up pipe,
// feeds the bytes with their times to the key decoder, and hands the events to the keyboard
// (the pointer's place in the frame's cells). Ctrl+Z sends the stop signal to the program's
// process group; the answer to a status question goes to the signal handlers, which may be
// waiting for it.
// Where the terminal says it reports key releases, the keys held down repeat on their own
// (HeldKeys) on the monotonic clock: poll then wakes for the next repeat; with no key held it
// blocks without a timeout.
class KeyReader {
 public:
  // How long a lost terminal waits for the program to end by itself before the reader ends
  // it: the program might be stuck where it never looks at the flag.
  static constexpr int lostGraceMillis = 500;
  // Status of a program that lost its terminal, as after a hang-up.
  static constexpr int lostStatus = 129;

  KeyReader(int ttyFd, int wakeReadFd, int wakeWriteFd, KeyboardInput& keys, ReaderAlerts& alerts)
      : ttyFd_(ttyFd),
        wakeReadFd_(wakeReadFd),
        wakeWriteFd_(wakeWriteFd),
        keys_(keys),
        alerts_(alerts) {}
  ~KeyReader() { stop(); }
  KeyReader(const KeyReader&) = delete;
  KeyReader& operator=(const KeyReader&) = delete;

  // A question about the cursor's position has been written: its answer is awaited for a
  // while (and never taken for a key). Before start.
  void awaitCursorReport() { reportAwaited_ = true; }
  // The terminal has been asked for its keyboard flags (CSI ? u). Before start; later questions
  // go through ReaderAlerts::protocolQuestionAsked.
  void awaitProtocolAnswer() { protocolAnswerAwaited_ = true; }
  // How long a lone ESC waits to be Esc where the keyboard protocol is not in force (see
  // KeyDecoder). Before start.
  void setEscTimeout(std::int64_t nanos) { escTimeout_ = nanos; }
  // Starts the thread with the terminal signals blocked: they go to the thread that draws.
  void start();
  // Ends the thread and waits for it.
  void stop();
  // Every held key counts as released: the game no longer shows, or shows again, what the
  // keys act on (the notice of a terminal too small). Any thread.
  void releaseHeldKeys();

 private:
  void run();
  void lose();
  void deliver(const KeyEvent& event);

  int ttyFd_;
  int wakeReadFd_;
  int wakeWriteFd_;
  KeyboardInput& keys_;
  ReaderAlerts& alerts_;
  bool reportAwaited_ = false;
  bool protocolAnswerAwaited_ = false;
  std::int64_t escTimeout_ = KeyDecoder::defaultEscTimeoutNanos;
  std::thread thread_;
};

}  // namespace quorble
