#include "console/terminal/terminal_platform.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/failures.h"
#include "console/keyboard_input.h"
#include "console/monotonic_clock.h"
#include "console/terminal/terminal_description.h"
#include "console/terminal/terminal_io.h"
#include "console/terminal/terminal_signals.h"

namespace quorble {

namespace {

constexpr int inFd = STDIN_FILENO;
constexpr int outFd = STDOUT_FILENO;

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

TerminalPlatform::TerminalPlatform(AudioSink& audio) : audio_(audio) {}

TerminalPlatform::~TerminalPlatform() {
  shutDown(nullptr);
}

bool TerminalPlatform::open(KeyboardInput& keys) {
  auto session = std::make_unique<TerminalSession>(inFd, outFd);
  if (!::isatty(inFd) || !::isatty(outFd) || !session->saveMode()) {
    std::fputs("quorble: needs an interactive terminal\n", stderr);
    return false;
  }
  // Nothing is written to a terminal the game cannot draw on.
  const TerminalDescription description =
      describeTerminal(std::getenv("TERM"), TerminfoPlaces::fromEnvironment());
  if (!description.refusal.empty()) {
    std::fprintf(stderr, "quorble: %s\n", description.refusal.c_str());
    return false;
  }
  if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fputs("quorble: needs an interactive terminal\n", stderr);
    return false;
  }
  session_ = std::move(session);
  calibrationSpin_.measure();
  presenter_ =
      std::make_unique<Presenter>(colourModeFor(environment("COLORTERM"), environment("TERM")));

  // The handlers are in place before the first change, and know of each change as it is
  // made.
  terminalSignals::install(wakePipe_[1]);
  terminalSignals::hushBeforeStops(&audio_);
  // Started in the background, the game stops at its first change of the mode until fg, as a
  // background job that touches its terminal does. A process group that job control cannot
  // stop (no shell watches over it) is refused the mode instead, and could never be brought to
  // the foreground: nothing is written then.
  if (terminalSignals::Blocked blocked(true); !session_->enterRawMode()) {
    const int error = errno;
    terminalSignals::uninstall();
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    wakePipe_[0] = wakePipe_[1] = -1;
    std::fprintf(stderr, "quorble: cannot set the terminal's mode: %s\n", std::strerror(error));
    return false;
  }
  open_ = true;
  {
    terminalSignals::Blocked blocked;
    publishRestore();
    const auto& opening = description.alternateScreen
                              ? terminalChanges::opening
                              : terminalChanges::openingWithoutAlternateScreen;
    for (const TerminalChange& step : opening) change(step);
    // A terminal that knows the keyboard protocol answers; the reader then tells us.
    writeAll(outFd, terminalChanges::keyboardProtocolQuery);
    // Every terminal answers this one, in its own time: the game starts meanwhile in the real
    // glyphs and draws again once it knows.
    writeAll(outFd, terminalChanges::ambiguousWidthProbe);
  }
  takeSize();
  reader_ = std::make_unique<KeyReader>(inFd, wakePipe_[0], wakePipe_[1], keys, alerts_);
  reader_->awaitCursorReport();
  reader_->awaitProtocolAnswer();
  // As curses programs do: a slow link that splits Esc from the rest of a key's bytes sets it.
  reader_->setEscTimeout(KeyDecoder::escTimeoutFor(std::getenv("ESCDELAY")));
  reader_->start();
  return true;
}

void TerminalPlatform::change(TerminalChange step) {
  session_->change(step);
  publishRestore();
}

void TerminalPlatform::publishRestore() {
  const std::string restore = session_->restoreBytes();
  const std::string retake = session_->retakeBytes();
  terminalSignals::publish(RestorePlan{session_->modes(), restore, retake,
                                       session_->holds(terminalChanges::pointerReports)});
}

void TerminalPlatform::followPointer() {
  const bool wanted = pointerAllowed_ && pointerWanted_ && Presenter::fits(size_);
  if (wanted == session_->holds(terminalChanges::pointerReports)) return;
  terminalSignals::Blocked blocked;
  if (wanted) {
    change(terminalChanges::pointerReports);
  } else {
    // Reports already on their way are read and dropped like any others.
    session_->revert(terminalChanges::pointerReports);
    publishRestore();
  }
}

void TerminalPlatform::close(bool normalEnd, const TextScreen& screen) {
  shutDown(normalEnd ? nullptr : &screen);
}

void TerminalPlatform::shutDown(const TextScreen* lastScreen) {
  if (!open_) return;
  open_ = false;
  {
    // A signal now would find the terminal half handed back; it acts once that is done.
    terminalSignals::Blocked blocked;
    if (session_->revert(terminalChanges::pointerReports)) {
      // Reports sent before the terminal saw this are for the reader, not the shell: it reads
      // on until the terminal answers a last question.
      publishRestore();
      terminalSignals::awaitTerminalAnswer(outFd);
    }
    reader_->stop();
    reader_.reset();
    // On a failure end the last screen stays readable on the normal screen.
    session_->undoAll(lastScreen ? plainScreenText(*lastScreen, presenter_->ambiguousWidth())
                                 : std::string());
    terminalSignals::withdraw();
    terminalSignals::uninstall();
  }
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
  wakePipe_[0] = wakePipe_[1] = -1;
}

void TerminalPlatform::endLost() {
  shutDown(nullptr);
  throw ProgramEnd{KeyReader::lostStatus};
}

void TerminalPlatform::takeSize() {
  size_ = querySize();
  alerts_.noteTerminalSize(size_.rows, size_.columns);
}

TerminalSize TerminalPlatform::querySize() const {
  winsize size{};
  if (::ioctl(outFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return TerminalSize{};  // a terminal that does not say: take it to be just big enough
  }
  return TerminalSize{size.ws_row, size.ws_col};
}

void TerminalPlatform::present(const TextScreen& screen) {
  if (!open_) return;
  checkLost();
  {
    // Nothing is drawn from the background: the game stops there, and draws again once
    // continued in the foreground.
    terminalSignals::Blocked blocked;
    if (!terminalSignals::terminalOurs()) return;
  }
  if (terminalSignals::takeRetaken()) retaken();
  refreshSize();
  const bool repaint =
      alerts_.repaint.load(std::memory_order_relaxed) && alerts_.repaint.exchange(false);
  if (repaint) presenter_->invalidate();
  if (!protocolPushed_ && alerts_.protocolOffered.load(std::memory_order_relaxed)) {
    protocolPushed_ = true;
    terminalSignals::Blocked blocked;
    // Two players holding keys need the releases: the reader looks at the answer.
    alerts_.protocolQuestionAsked.store(true);
    change(terminalChanges::keyboardProtocol);
  }
  if (eventTypesWaiting()) {
    eventTypesTaken_ = true;
    terminalSignals::Blocked blocked;
    change(terminalChanges::focusReports);
  }
  if (widthAnswerWaiting()) takeWidthAnswer();
  followPointer();
  shownScreen_ = &screen;
  if (presenter_->current(screen, size_)) return;
  const std::string bytes = presenter_->update(screen, size_);
  if (presenter_->noticeShown() != noticeShown_) {
    noticeShown_ = presenter_->noticeShown();
    releaseHeldKeys();
  }
  bool written = true;
  {
    terminalSignals::Blocked blocked;
    written = writeAll(outFd, bytes);
  }
  if (!written) endLost();
  outputFresh_ = true;
}

void TerminalPlatform::retaken() {
  // Only the foreground hears of a resize.
  takeSize();
  presenter_->invalidate();
}

void TerminalPlatform::refreshSize() {
  if (!terminalSignals::takeResize()) return;
  takeSize();
  // The size may have passed through others since the last look, and a terminal cuts or
  // reflows what it shows when it shrinks: draw it all again even if the size is the same.
  presenter_->invalidate();
}

bool TerminalPlatform::displayFits() {
  if (!open_) return true;
  refreshSize();
  return Presenter::fits(size_);
}

// Where the platform learns that the program was stopped and went on: the terminal is taken
// again and repainted by then (the handlers and present), the game is told here.
std::optional<std::int64_t> TerminalPlatform::takeSuspension() {
  return terminalSignals::takeSuspension();
}

void TerminalPlatform::takeWidthAnswer() {
  widthKnown_ = true;
  const int column = alerts_.cursorReportColumn.load();
  // Wide: every glyph is drawn as its narrow substitute, the whole screen again.
  presenter_->setAmbiguousWidth(column >= terminalChanges::widthProbeWideColumn
                                    ? AmbiguousWidth::wide
                                    : AmbiguousWidth::narrow);
}

bool TerminalPlatform::attentionWanted() const {
  return alerts_.repaint.load() || alerts_.lost.load() ||
         (!protocolPushed_ && alerts_.protocolOffered.load()) || eventTypesWaiting() ||
         widthAnswerWaiting();
}

TimeOfDay TerminalPlatform::localTimeOfDay() {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec,
                   static_cast<int>(now.tv_nsec / 10'000'000)};
}

std::int64_t TerminalPlatform::monotonicNanos() {
  return monotonicNow();
}

void TerminalPlatform::delay(std::uint64_t passes, const DelayPace& pace, const TextScreen& screen,
                             KeyboardInput& keys) {
  // One sleep to a deadline counted from this delay's own start: a stall or a stop makes the
  // frame it falls into late, and never hurries the frames after it.
  const std::int64_t start = monotonicNow();
  const std::int64_t deadline = start + pace.endOfPass(passes);
  const std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(deadline)};
  while (monotonicNow() < deadline) {
    keys.sleepUntil(until);
    // Woken early: F8 acts and a lost terminal ends here, as between two passes; a resize or a
    // repaint is drawn at once. Then back to sleep until the same deadline.
    keys.pollTraps();
    checkLost();
    present(screen);
  }
}

void TerminalPlatform::calibrationSpin() {
  checkLost();
  if (outputFresh_) {
    // The screen just written (the banner) still has to pass through the kernel's pty work and
    // the terminal's own process, which a spin started at once can hold back for a scheduler
    // slice on a small machine: a moment asleep lets them draw it first. The measurement itself
    // starts at the next turn of the second, so it does not feel this.
    outputFresh_ = false;
    const timespec moment{0, letOutputThroughNanos};
    ::nanosleep(&moment, nullptr);
  }
  // The answer to the width probe may come while the banner stands during the measurement.
  if (widthAnswerWaiting() && shownScreen_ != nullptr) {
    present(*shownScreen_);
    outputFresh_ = false;
  }
  calibrationSpin_.run();
}

void TerminalPlatform::idle(KeyboardInput& keys) {
  checkLost();
  // A resize, a repaint or a lost terminal wakes the wait; the next key read presents.
  if (!attentionWanted()) keys.waitForActivity(std::chrono::milliseconds(100));
  checkLost();
}

void TerminalPlatform::waitTowards(std::int64_t deadline, KeyboardInput& keys) {
  checkLost();
  // Asleep until the tone ends; F8, the break or a lost terminal wakes the wait at once and
  // the caller's loop deals with it.
  if (monotonicNow() >= deadline) return;
  keys.sleepUntilOrBreak(std::chrono::steady_clock::time_point{std::chrono::nanoseconds(deadline)});
  checkLost();
}

}  // namespace quorble
