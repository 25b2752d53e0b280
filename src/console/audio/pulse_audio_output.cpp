#include "console/audio/pulse_audio_output.h"

#include <pthread.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "console/audio/quiet_thread.h"
#include "console/audio/runtime_library.h"
#include "console/audio/sdl_audio_output.h"
#include "console/audio/tone_renderer.h"
#include "console/monotonic_clock.h"
#include "console/tone_generator.h"

namespace quorble {

// The few libpulse functions the output uses, looked up in the library loaded at run time.
struct PulseLibrary {
  decltype(&pa_mainloop_new) mainloopNew;
  decltype(&pa_mainloop_free) mainloopFree;
  decltype(&pa_mainloop_get_api) mainloopApi;
  decltype(&pa_mainloop_prepare) mainloopPrepare;
  decltype(&pa_mainloop_poll) mainloopPoll;
  decltype(&pa_mainloop_dispatch) mainloopDispatch;
  decltype(&pa_context_new) contextNew;
  decltype(&pa_context_connect) contextConnect;
  decltype(&pa_context_disconnect) contextDisconnect;
  decltype(&pa_context_unref) contextUnref;
  decltype(&pa_context_get_state) contextState;
  decltype(&pa_stream_new) streamNew;
  decltype(&pa_stream_connect_playback) streamConnect;
  decltype(&pa_stream_disconnect) streamDisconnect;
  decltype(&pa_stream_unref) streamUnref;
  decltype(&pa_stream_get_state) streamState;
  decltype(&pa_stream_write) streamWrite;
  decltype(&pa_stream_cork) streamCork;
  decltype(&pa_stream_flush) streamFlush;
  decltype(&pa_operation_unref) operationUnref;
};

namespace {

// Loaded once and kept for the rest of the run; null when the library is not installed.
const PulseLibrary* loadPulse() {
  static const PulseLibrary* const loaded = []() -> const PulseLibrary* {
    RuntimeLibrary library("libpulse.so.0");
    if (!library.loaded()) return nullptr;
    static PulseLibrary pa{};
    const bool complete = library.bind("pa_mainloop_new", pa.mainloopNew) &&
                          library.bind("pa_mainloop_free", pa.mainloopFree) &&
                          library.bind("pa_mainloop_get_api", pa.mainloopApi) &&
                          library.bind("pa_mainloop_prepare", pa.mainloopPrepare) &&
                          library.bind("pa_mainloop_poll", pa.mainloopPoll) &&
                          library.bind("pa_mainloop_dispatch", pa.mainloopDispatch) &&
                          library.bind("pa_context_new", pa.contextNew) &&
                          library.bind("pa_context_connect", pa.contextConnect) &&
                          library.bind("pa_context_disconnect", pa.contextDisconnect) &&
                          library.bind("pa_context_unref", pa.contextUnref) &&
                          library.bind("pa_context_get_state", pa.contextState) &&
                          library.bind("pa_stream_new", pa.streamNew) &&
                          library.bind("pa_stream_connect_playback", pa.streamConnect) &&
                          library.bind("pa_stream_disconnect", pa.streamDisconnect) &&
                          library.bind("pa_stream_unref", pa.streamUnref) &&
                          library.bind("pa_stream_get_state", pa.streamState) &&
                          library.bind("pa_stream_write", pa.streamWrite) &&
                          library.bind("pa_stream_cork", pa.streamCork) &&
                          library.bind("pa_stream_flush", pa.streamFlush) &&
                          library.bind("pa_operation_unref", pa.operationUnref);
    if (!complete) {
      library.close();
      return nullptr;
    }
    return &pa;
  }();
  return loaded;
}

constexpr std::int64_t nanosOf(std::chrono::milliseconds span) {
  return std::chrono::nanoseconds(span).count();
}

std::int64_t samplesIn(std::int64_t nanos) {
  return nanos * PulseAudioOutput::sampleRate / 1'000'000'000LL;
}

// Written ahead of the server by at most this much, and topped up when less than half is left.
constexpr std::int64_t writeAheadNanos = 1'000'000'000LL;

}  // namespace

// The sound thread's own: the main loop, the connection and the stream, and where the stream
// stands on the game's clock. The stream's write end stands at lastEnd (the end of the last
// tone): the server reads on in real time, silent between tones, so a tone that comes a little
// after the last one is written that much further on, and one that comes at its end joins it.
struct PulseAudioOutput::Connection {
  // What is still to be written of the tones placed: silence, then a square wave.
  struct Piece {
    std::int64_t silence;
    std::uint32_t step;  // phase step per sample; 0: silent (too high to render)
    std::int64_t samples;
  };

  Connection(const PulseLibrary& library, std::atomic<unsigned>& hushes)
      : pa(library), hushDone(hushes) {}

  const PulseLibrary& pa;
  std::atomic<unsigned>& hushDone;
  unsigned hushTaken = 0;  // the last hush asked for that this thread has taken up
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  bool answered = false;  // the server has answered this connection
  bool corked = true;
  bool onRead = false;            // the next write goes where the server reads (from quiet)
  std::int64_t lastEnd = 0;       // the last tone's end on the clock; 0: from quiet
  std::int64_t writeAt = 0;       // the clock time the stream's write end stands for
  std::int64_t lastActivity = 0;  // the last tone's end, or when the connection was made
  std::uint32_t phase = 0;
  std::deque<Piece> unwritten;
  std::vector<Request> waiting;  // tones that came while the stream was being made
  std::vector<std::int16_t> samples;

  bool streamReady() const {
    return stream != nullptr && pa.streamState(stream) == PA_STREAM_READY;
  }
  void drop(pa_operation* operation) const {
    if (operation != nullptr) pa.operationUnref(operation);
  }
  void cork(bool on) {
    drop(pa.streamCork(stream, on ? 1 : 0, nullptr, nullptr));
    corked = on;
  }
  void releaseStream() {
    if (stream != nullptr) {
      pa.streamDisconnect(stream);
      pa.streamUnref(stream);
      stream = nullptr;
    }
    corked = true;
    lastEnd = 0;
    unwritten.clear();
    // No stream, nothing running: a hush the server was to confirm is done.
    hushDone.store(hushTaken);
  }
  void release() {
    releaseStream();
    if (context != nullptr) {
      pa.contextDisconnect(context);
      pa.contextUnref(context);
      context = nullptr;
    }
    answered = false;
  }
};

PulseAudioOutput::PulseAudioOutput() : shared_(std::make_shared<Shared>()) {
  shared_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = startSoundThread([this, shared = shared_] {
    if (awaitFirstTone(*shared)) run();
  });
  // Until the thread has its file table: every descriptor the program opens from here on is
  // the program's alone.
  waitUntilSettled(std::chrono::milliseconds::max());
}

PulseAudioOutput::~PulseAudioOutput() {
  bool sounding = false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->quitting = true;
    sounding = shared_->sounding;
  }
  shared_->changed.notify_all();
  wake();
  // Before its first tone the thread holds nothing but the shared block, and ends on its own.
  if (sounding) {
    thread_.join();
  } else {
    thread_.detach();
  }
  if (shared_->wakeFd >= 0) close(shared_->wakeFd);
}

void PulseAudioOutput::wake() const {
  const std::uint64_t one = 1;
  if (shared_->wakeFd >= 0) (void)!::write(shared_->wakeFd, &one, sizeof one);
}

void PulseAudioOutput::queueTone(int hz, int length32) {
  const std::int64_t now = monotonicNow();
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->requests.size() >= ToneRenderer::capacity) return;
    shared_->requests.push_back({hz, length32, now});
  }
  shared_->changed.notify_all();
  wake();
}

void PulseAudioOutput::hushBeforeStop() {
  Shared& shared = *shared_;
  if (!shared.serving.load()) return;
  const unsigned asked = shared.hushAsked.fetch_add(1) + 1;
  wake();
  // Small sleeps: the handler may wait on no lock or condition.
  constexpr timespec step{0, 500'000};
  constexpr auto steps = std::chrono::nanoseconds(hushWait).count() / step.tv_nsec;
  for (long waited = 0; waited < steps; ++waited) {
    if (static_cast<int>(shared.hushDone.load() - asked) >= 0) return;
    ::nanosleep(&step, nullptr);
  }
}

void PulseAudioOutput::stopTone() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->requests.clear();
    shared_->stopWanted = true;
  }
  wake();
}

PulseAudioOutput::State PulseAudioOutput::waitUntilSettled(std::chrono::milliseconds timeout) {
  std::unique_lock lock(shared_->mutex);
  const auto settled = [this] { return shared_->state != State::loading; };
  if (timeout == std::chrono::milliseconds::max()) {
    shared_->changed.wait(lock, settled);
  } else {
    shared_->changed.wait_for(lock, timeout, settled);
  }
  return shared_->state;
}

std::string PulseAudioOutput::describe() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->description;
}

void PulseAudioOutput::note(const std::string& what) {
  std::lock_guard lock(shared_->mutex);
  shared_->description = what;
}

bool PulseAudioOutput::awaitFirstTone(Shared& shared) {
  pthread_setname_np(pthread_self(), "quorble-sound");
  // Whatever the libraries print goes nowhere; the wake-up descriptor stays.
  quietFileTable(shared.wakeFd);
  std::unique_lock lock(shared.mutex);
  shared.state = State::ready;
  shared.description = "no tone yet";
  shared.changed.notify_all();
  // The library is loaded for the first tone: a program that never sounds one (quit at the
  // menu) neither loads it nor pays for unmapping it at its end.
  shared.changed.wait(lock, [&] { return shared.quitting || !shared.requests.empty(); });
  shared.sounding = !shared.quitting;
  return shared.sounding;
}

void PulseAudioOutput::run() {
  // A driver chosen for SDL in the environment is the user's choice, this way included.
  const char* chosen = std::getenv("SDL_AUDIODRIVER");
  const PulseLibrary* pa = chosen != nullptr && *chosen != '\0' ? nullptr : loadPulse();
  if (pa == nullptr) {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->state = chosen != nullptr && *chosen != '\0' ? State::sdlChosen : State::noLibrary;
    }
    // Every tone to the other drivers.
    for (;;) {
      std::vector<Request> tones;
      bool stop = false;
      {
        std::unique_lock lock(shared_->mutex);
        shared_->changed.wait(lock, [this] {
          return shared_->quitting || shared_->stopWanted || !shared_->requests.empty();
        });
        if (shared_->quitting) break;
        tones.swap(shared_->requests);
        stop = std::exchange(shared_->stopWanted, false);
      }
      if (stop && fallback_) fallback_->stopTone();
      toFallback(tones);
    }
    fallback_.reset();
    return;
  }

  Connection pulse(*pa, shared_->hushDone);
  pulse.loop = pa->mainloopNew();
  pa_mainloop_api* api = pa->mainloopApi(pulse.loop);
  pa_io_event* woken = api->io_new(
      api, shared_->wakeFd, PA_IO_EVENT_INPUT,
      [](pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void*) {
        std::uint64_t count = 0;
        (void)!::read(fd, &count, sizeof count);
      },
      nullptr);
  shared_->serving.store(true);
  for (;;) {
    // A hush first: a stop may have come while the game's thread held the lock serve takes.
    hushIfAsked(pulse);
    serve(pulse);
    hushIfAsked(pulse);
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->quitting) break;
    }
    const std::int64_t due = nextDue(pulse);
    const std::int64_t now = monotonicNow();
    const int timeout =
        due < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, due - now) / 1000);
    if (pa->mainloopPrepare(pulse.loop, timeout) < 0 || pa->mainloopPoll(pulse.loop) < 0 ||
        pa->mainloopDispatch(pulse.loop) < 0) {
      break;
    }
  }
  shared_->serving.store(false);
  pulse.release();
  api->io_free(woken);
  pa->mainloopFree(pulse.loop);
  fallback_.reset();
}

std::int64_t PulseAudioOutput::nextDue(const Connection& pulse) const {
  if (!pulse.unwritten.empty()) return pulse.writeAt - writeAheadNanos / 2;
  if (pulse.stream != nullptr && !pulse.corked) return pulse.lastEnd + nanosOf(quietSpell);
  if (pulse.stream != nullptr) return pulse.lastActivity + nanosOf(streamLinger);
  if (pulse.context != nullptr) return pulse.lastActivity + nanosOf(streamLinger);
  return -1;
}

void PulseAudioOutput::serve(Connection& pulse) {
  const PulseLibrary& pa = pulse.pa;
  std::vector<Request> tones;
  bool stop = false;
  {
    std::lock_guard lock(shared_->mutex);
    tones.swap(shared_->requests);
    stop = std::exchange(shared_->stopWanted, false);
  }
  const std::int64_t now = monotonicNow();

  if (pulse.context != nullptr) {
    const bool lost = !PA_CONTEXT_IS_GOOD(pa.contextState(pulse.context)) ||
                      (pulse.stream != nullptr && !PA_STREAM_IS_GOOD(pa.streamState(pulse.stream)));
    if (!lost && pa.contextState(pulse.context) == PA_CONTEXT_READY) pulse.answered = true;
    if (lost) {
      // Gone, or never answered: the next tone looks for the server again; until then the
      // other drivers sound what waits.
      const bool answered = pulse.answered;
      pulse.release();
      note(answered ? "the sound server went away" : "no sound server answered");
      toFallback(pulse.waiting);
      pulse.waiting.clear();
    }
  }
  if (stop) {
    pulse.waiting.clear();
    pulse.unwritten.clear();
    if (pulse.streamReady()) {
      pulse.drop(pa.streamFlush(pulse.stream, nullptr, nullptr));
      if (!pulse.corked) pulse.cork(true);
    }
    pulse.lastEnd = 0;
    if (fallback_) fallback_->stopTone();
  }

  if (!tones.empty() && pulse.context == nullptr) {
    pulse.context = pa.contextNew(pa.mainloopApi(pulse.loop), "quorble");
    if (pulse.context == nullptr ||
        pa.contextConnect(pulse.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      pulse.release();
      note("no sound server answered");
      toFallback(tones);
      return;
    }
    pulse.lastActivity = now;
  }
  // A server slow to answer keeps only the tones that could still be heard.
  std::erase_if(pulse.waiting, [&](const Request& tone) {
    return tone.at + ToneGenerator::nanosOf(tone.length32) <= now;
  });
  pulse.waiting.insert(pulse.waiting.end(), tones.begin(), tones.end());
  if (!pulse.waiting.empty()) pulse.lastActivity = now;

  if (pulse.context != nullptr && pulse.stream == nullptr && !pulse.waiting.empty() &&
      pa.contextState(pulse.context) == PA_CONTEXT_READY) {
    const pa_sample_spec format{PA_SAMPLE_S16NE, sampleRate, 1};
    pulse.stream = pa.streamNew(pulse.context, "quorble", &format, nullptr);
    // prebuf 0: the server plays what is there at once, and reads on through silence between
    // tones rather than waiting, so the stream keeps to the clock.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(2 * samplesIn(writeAheadNanos) * 2);
    attr.prebuf = 0;
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    if (pulse.stream == nullptr || pa.streamConnect(pulse.stream, nullptr, &attr,
                                                    PA_STREAM_START_CORKED, nullptr, nullptr) < 0) {
      pulse.release();
      note("the sound server refused a stream");
      toFallback(pulse.waiting);
      pulse.waiting.clear();
      return;
    }
    pulse.corked = true;
    pulse.lastEnd = 0;
  }

  if (pulse.streamReady()) {
    for (const Request& tone : pulse.waiting) place(pulse, tone);
    if (!pulse.waiting.empty()) note("PulseAudio protocol");
    pulse.waiting.clear();
    writeAhead(pulse);
    if (pulse.unwritten.empty() && !pulse.corked && now >= pulse.lastEnd + nanosOf(quietSpell)) {
      pulse.cork(true);
      pulse.lastEnd = 0;
    }
    if (pulse.corked && now >= pulse.lastActivity + nanosOf(streamLinger)) pulse.releaseStream();
  }
  if (pulse.context != nullptr && pulse.stream == nullptr && pulse.waiting.empty() &&
      now >= pulse.lastActivity + nanosOf(streamLinger)) {
    pulse.release();
  }
}

void PulseAudioOutput::hushIfAsked(Connection& pulse) {
  const unsigned asked = shared_->hushAsked.load();
  if (asked == pulse.hushTaken) return;
  pulse.hushTaken = asked;
  // What was to sound is dropped: the program stops, and a tone heard after it went on would
  // be late.
  pulse.waiting.clear();
  pulse.unwritten.clear();
  pulse.lastEnd = 0;
  if (!pulse.streamReady()) {
    // A stream being made starts corked.
    pulse.hushDone.store(asked);
    return;
  }
  // Corked again even when it is: only the server's answer says a cork sent earlier is in.
  pulse.drop(pulse.pa.streamCork(
      pulse.stream, 1,
      [](pa_stream*, int, void* data) {
        auto& connection = *static_cast<Connection*>(data);
        connection.hushDone.store(connection.hushTaken);
      },
      &pulse));
  pulse.corked = true;
}

void PulseAudioOutput::place(Connection& pulse, const Request& tone) {
  const std::int64_t now = monotonicNow();
  const std::int64_t length = ToneGenerator::nanosOf(tone.length32);
  // Over before the stream was there: not heard.
  if (tone.at + length <= now || length <= 0) return;
  Connection::Piece piece{0, ToneRenderer::phaseStepOf(tone.hz, sampleRate),
                          ToneRenderer::samplesOf(tone.length32, sampleRate)};
  if (pulse.corked || pulse.lastEnd == 0) {
    // From quiet: where the server reads now, after what it skips of a stream's start.
    if (pulse.corked) pulse.drop(pulse.pa.streamFlush(pulse.stream, nullptr, nullptr));
    pulse.unwritten.clear();
    pulse.onRead = true;
    pulse.writeAt = now;
    piece.silence = leadSamples;
    pulse.lastEnd = tone.at + length;
  } else if (tone.at <= pulse.lastEnd + ToneRenderer::joinToleranceNanos) {
    pulse.lastEnd += length;  // joined to the last one
  } else {
    piece.silence = samplesIn(tone.at - pulse.lastEnd);
    pulse.lastEnd = tone.at + length;
  }
  pulse.lastActivity = pulse.lastEnd;
  pulse.unwritten.push_back(piece);
}

void PulseAudioOutput::writeAhead(Connection& pulse) {
  const std::int64_t limit = samplesIn(writeAheadNanos);
  const std::int64_t now = monotonicNow();
  bool wrote = false;
  while (!pulse.unwritten.empty() && pulse.writeAt - now < writeAheadNanos / 2) {
    Connection::Piece& piece = pulse.unwritten.front();
    const std::int64_t count = std::min(limit, piece.silence + piece.samples);
    pulse.samples.resize(static_cast<std::size_t>(count));
    for (std::int16_t& sample : pulse.samples) {
      if (piece.silence > 0) {
        --piece.silence;
        sample = 0;
        continue;
      }
      --piece.samples;
      if (piece.step == 0) {
        sample = 0;
        continue;
      }
      sample = ToneRenderer::squareAt(pulse.phase);
      pulse.phase += piece.step;
    }
    pulse.pa.streamWrite(pulse.stream, pulse.samples.data(),
                         pulse.samples.size() * sizeof(std::int16_t), nullptr, 0,
                         pulse.onRead ? PA_SEEK_RELATIVE_ON_READ : PA_SEEK_RELATIVE);
    pulse.onRead = false;
    pulse.writeAt = std::max(pulse.writeAt, now) + count * 1'000'000'000LL / sampleRate;
    if (piece.silence == 0 && piece.samples == 0) pulse.unwritten.pop_front();
    wrote = true;
  }
  if (wrote && pulse.corked) pulse.cork(false);
}

void PulseAudioOutput::toFallback(const std::vector<Request>& tones) {
#if QUORBLE_HAVE_SDL2
  if (tones.empty()) return;
  if (!fallback_) fallback_ = std::make_unique<SdlAudioOutput>();
  for (const Request& tone : tones) fallback_->queueTone(tone.hz, tone.length32);
  note("through SDL: " + static_cast<SdlAudioOutput&>(*fallback_).describe());
#else
  (void)tones;
#endif
}

}  // namespace quorble
