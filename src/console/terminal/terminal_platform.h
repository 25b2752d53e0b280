#pragma once

#include <cstdint>
#include <memory>

#include "console/console_platform.h"
#include "console/terminal/calibration_spin.h"
#include "console/terminal/key_reader.h"
#include "console/terminal/presenter.h"
#include "console/terminal/terminal_session.h"

namespace quorble {

// The game on a real terminal: raw mode and the alternate screen (where the terminal has one)
// for the run, the screen centred and drawn by differences, keys from a reader thread, every
// change undone on every way out (signals included).
class TerminalPlatform : public ConsolePlatform {
 public:
  explicit TerminalPlatform(AudioSink& audio);
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  bool open(KeyboardInput& keys) override;
  void close(bool normalEnd, const TextScreen& screen) override;
  void present(const TextScreen& screen) override;
  TimeOfDay localTimeOfDay() override;
  std::int64_t monotonicNanos() override;
  void delay(std::uint64_t passes, const DelayPace& pace, const TextScreen& screen,
             KeyboardInput& keys) override;
  void calibrationSpin() override;
  void idle(KeyboardInput& keys) override;
  void waitTowards(std::int64_t deadline, KeyboardInput& keys) override;
  AudioSink& audio() override { return audio_; }
  bool displayFits() override;
  std::optional<std::int64_t> takeSuspension() override;
  // Pointer reports are asked for while the game wants them, the player allows them and the
  // frame shows (not the notice of a terminal too small); the next present follows the wish.
  void watchPointer(bool wanted) override { pointerWanted_ = wanted; }
  // The player turned the mouse off: pointer reports are never asked for. Before open.
  void refusePointer() { pointerAllowed_ = false; }

 private:
  // Where the platform learns of a new size of the terminal (from a resize signal): every
  // change of whether the notice shows instead of the game passes here.
  void refreshSize();
  // The one place the platform learns that the terminal is the game's again after a stop:
  // continued, and in the foreground (by a continue, or found so). What the terminal shows and
  // answers may have changed meanwhile: everything is made and asked again from here.
  void retaken();
  void change(TerminalChange step);
  void publishRestore();
  // Pointer reports on or off as wanted, at a present.
  void followPointer();
  // The terminal's size asked again, and told to the reader.
  void takeSize();
  TerminalSize querySize() const;
  bool attentionWanted() const;
  bool widthAnswerWaiting() const {
    return !widthKnown_ && alerts_.cursorReportColumn.load(std::memory_order_relaxed) != 0;
  }
  // Granted after the push: the push is to be made with them after a stop, and focus changes
  // reported.
  bool eventTypesWaiting() const {
    return protocolPushed_ && !eventTypesTaken_ &&
           alerts_.eventTypesGranted.load(std::memory_order_relaxed);
  }
  void takeWidthAnswer();
  void checkLost() {
    if (alerts_.lost.load(std::memory_order_relaxed)) endLost();
  }
  [[noreturn]] void endLost();
  // The keys held down count as released: the game stops or starts again to show what they
  // act on.
  void releaseHeldKeys() { reader_->releaseHeldKeys(); }
  void shutDown(const TextScreen* lastScreen);

  AudioSink& audio_;
  bool open_ = false;
  CalibrationSpin calibrationSpin_;
  ReaderAlerts alerts_;
  std::unique_ptr<TerminalSession> session_;
  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<KeyReader> reader_;
  int wakePipe_[2] = {-1, -1};
  TerminalSize size_;
  bool protocolPushed_ = false;
  bool eventTypesTaken_ = false;             // the terminal granted key repeat and release events
  bool widthKnown_ = false;                  // the terminal answered the width probe
  const TextScreen* shownScreen_ = nullptr;  // the screen last presented
  bool outputFresh_ = false;                 // written since the last calibration step
  static constexpr long letOutputThroughNanos = 1'000'000;
  bool noticeShown_ = false;  // the notice of a terminal too small stands
  bool pointerWanted_ = false;
  bool pointerAllowed_ = true;
};

}  // namespace quorble
