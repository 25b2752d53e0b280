#include "console/terminal/key_reader.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "console/keyboard_input.h"
#include "console/monotonic_clock.h"
#include "console/terminal/held_keys.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/screen_layout.h"
#include "console/terminal/terminal_io.h"
#include "console/terminal/terminal_signals.h"

namespace quorble {

PointerPlace ReaderAlerts::frameCellOf(int row, int column) const {
  const std::uint32_t size = terminalSize.load(std::memory_order_relaxed);
  return frameCellAt(static_cast<int>(size >> 16), static_cast<int>(size & 0xffff), row, column);
}

void KeyReader::start() {
  sigset_t all = terminalSignals::terminalSignalSet();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  thread_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void KeyReader::stop() {
  if (!thread_.joinable()) return;
  const char note = wakeup::quit;
  while (::write(wakeWriteFd_, &note, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
}

void KeyReader::releaseHeldKeys() {
  const char note = wakeup::releaseKeys;
  while (::write(wakeWriteFd_, &note, 1) < 0 && errno == EINTR) {
  }
}

void KeyReader::run() {
  KeyDecoder decoder(escTimeout_);
  if (reportAwaited_) decoder.awaitCursorReport(monotonicNow() + KeyDecoder::cursorReportWaitNanos);
  const auto awaitAnswer = [&decoder] {
    decoder.awaitProtocolAnswer(monotonicNow() + KeyDecoder::protocolAnswerWaitNanos);
  };
  if (protocolAnswerAwaited_) awaitAnswer();
  HeldKeys held;
  bool holding = false;  // the terminal reports releases: held keys repeat here
  std::vector<KeyEvent> events;
  std::vector<KeyEvent> presses;
  char buffer[256];
  bool offered = false;
  for (;;) {
    if (alerts_.protocolQuestionAsked.exchange(false)) awaitAnswer();
    std::int64_t deadline = decoder.deadline();
    if (const std::int64_t repeat = held.deadline(); repeat >= 0) {
      deadline = deadline < 0 ? repeat : std::min(deadline, repeat);
    }
    int timeout = -1;
    if (deadline >= 0) {
      const std::int64_t wait = deadline - monotonicNow();
      timeout = wait <= 0 ? 0 : static_cast<int>((wait + 999'999) / 1'000'000);
    }
    // Keys are read only in the foreground: a read from the background would stop the game,
    // or fail. The note that the game is continued in the foreground wakes the poll.
    const bool foreground = inForeground(ttyFd_);
    pollfd fds[2] = {{foreground ? ttyFd_ : -1, POLLIN, 0}, {wakeReadFd_, POLLIN, 0}};
    if (::poll(fds, 2, timeout) < 0) {
      if (errno == EINTR) continue;
      lose();
      return;
    }
    const std::int64_t now = monotonicNow();

    if (fds[1].revents & POLLIN) {
      char notes[64];
      const ssize_t n = ::read(wakeReadFd_, notes, sizeof notes);
      for (ssize_t i = 0; i < n; ++i) {
        switch (notes[i]) {
          case wakeup::quit:
            return;
          case wakeup::interrupt:
            keys_.pressBreak();
            break;
          case wakeup::releaseKeys:
            held.releaseAll();
            break;
          case wakeup::stopped:
            // The terminal is handed back: its keyboard flags are popped, and only its answer
            // to the question the retake asks says what they are once the game has it again.
            held.releaseAll();
            decoder.forgetProtocolFlags();
            break;
          case wakeup::continued:
            // Taken again after a stop: what was held before may have come up meanwhile. The
            // retake asked a terminal that knows the protocol for its flags again.
            held.releaseAll();
            if (decoder.protocolOffered()) awaitAnswer();
            keys_.wake();
            break;
          default:  // resized: the drawing thread has a flag to look at
            keys_.wake();
        }
      }
    }
    // Repeats that fell due before what has just arrived come first.
    held.tick(now, presses);

    if (alerts_.protocolQuestionAsked.exchange(false)) awaitAnswer();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      const ssize_t n = ::read(ttyFd_, buffer, sizeof buffer);
      if (n > 0) {
        decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)), now, events);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        if (!inForeground(ttyFd_)) continue;  // sent to the background meanwhile: not lost
        lose();
        return;
      }
    }
    if (const std::int64_t due = decoder.deadline(); due >= 0 && now >= due) {
      decoder.tick(now, events);
    }

    // The flags the terminal last reported say whether releases will come.
    const bool granted = decoder.protocolFlags() >= 0 && (decoder.protocolFlags() & 2) != 0;
    if (granted != holding) {
      holding = granted;
      held.releaseAll();
      alerts_.eventTypesGranted.store(granted);
      keys_.wake();
    }
    for (const KeyEvent& event : events) {
      if (holding) {
        held.take(event, now, presses);
      } else if (event.action != KeyEvent::Action::release &&
                 event.kind != KeyEvent::Kind::focusChange) {
        presses.push_back(event);  // a repeat is a press, as the terminal's repeats always were
      }
    }
    events.clear();
    for (const KeyEvent& event : presses) deliver(event);
    presses.clear();
    if (!offered && decoder.protocolOffered()) {
      offered = true;
      alerts_.protocolOffered.store(true);
      keys_.wake();
    }
  }
}

void KeyReader::deliver(const KeyEvent& event) {
  if (event.kind == KeyEvent::Kind::key && event.value == keys::repaint) {
    // Ctrl+L: also wakes a delay, which repaints at once.
    alerts_.repaint.store(true);
    keys_.wake();
  }
  if (event.kind == KeyEvent::Kind::pointer) {
    keys_.movePointer(alerts_.frameCellOf(event.row, event.column));
    return;
  }
  if (keys_.press(event)) return;
  if (event.kind == KeyEvent::Kind::statusReport) {
    terminalSignals::noteStatusAnswer();
  } else if (event.kind == KeyEvent::Kind::suspend) {
    // As the terminal does with its signal keys on: the whole foreground job gets the stop,
    // so a shell, or a make that started the game, sees the job stopped. The drawing
    // thread's handler hands the terminal back, exactly as for a stop from outside.
    ::kill(0, SIGTSTP);
  } else if (event.kind == KeyEvent::Kind::cursorReport) {
    alerts_.cursorReportColumn.store(event.column);
    keys_.wake();  // a wait for keys presents again
  }
}

void KeyReader::lose() {
  alerts_.lost.store(true);
  keys_.wake();
  // The program ends at its next present, idle or delay pass; should it not, end it here.
  pollfd quit{wakeReadFd_, POLLIN, 0};
  const std::int64_t until = monotonicNow() + lostGraceMillis * 1'000'000LL;
  for (std::int64_t now = monotonicNow(); now < until; now = monotonicNow()) {
    if (::poll(&quit, 1, static_cast<int>((until - now) / 1'000'000) + 1) > 0) {
      char notes[64];
      const ssize_t n = ::read(wakeReadFd_, notes, sizeof notes);
      for (ssize_t i = 0; i < n; ++i) {
        if (notes[i] == wakeup::quit) return;
      }
    }
  }
  terminalSignals::restoreNow();
  ::_exit(lostStatus);
}

}  // namespace quorble
