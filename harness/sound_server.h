#pragma once
// A sound server of the tests' and benchmarks' own: PulseAudio with one null sink, or PipeWire
// with pipewire-pulse and wireplumber under a D-Bus session of its own, in a private folder
// (its own runtime folder and home), never a server the user runs. What the sink played is
// recorded from its monitor with parec, each read kept with the moment it arrived.
//
//   SoundServer server;
//   if (!server.start()) GTEST_SKIP() << server.why();
//   MonitorRecording heard(server);
//   options.env = server.clientEnv();  // a game started with it plays there
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorble::harness {

class SoundServer {
 public:
  enum class Kind { pulseAudio, pipeWire };
  static constexpr const char* kSink = "quorble_test";
  static constexpr int kRate = 48000;

  explicit SoundServer(Kind kind = Kind::pulseAudio);
  // Stops the server and removes its folder.
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Starts the server and waits until its sink is there (also after kill). False, with why(),
  // when it cannot start here.
  bool start();
  const std::string& why() const { return why_; }
  // Ends it at once, as a crash would.
  void kill();
  bool running() const { return group_ > 0; }
  Kind kind() const { return kind_; }
  const char* name() const;

  // The environment a client of this server needs, and nothing that leads to the user's.
  std::map<std::string, std::optional<std::string>> clientEnv() const;
  // The same set in this process (for a sound output in the test itself).
  void useInThisProcess() const;
  // The server's processes, for their processor time and wake-ups.
  std::vector<pid_t> pids() const;

  // The playback streams the server has now, as `pactl list sink-inputs` shows them.
  struct Stream {
    std::string application;
    bool corked = false;
  };
  std::vector<Stream> streams() const;
  // The same, or nothing when the server did not answer (it is down, or starting).
  std::optional<std::vector<Stream>> streamsIfAnswering() const;
  // pactl with these arguments against this server: its output, nothing when it failed.
  std::optional<std::string> pactl(const std::vector<std::string>& args) const;

 private:
  std::vector<std::string> environment() const;
  bool waitUntilAnswering(std::chrono::milliseconds within);

  Kind kind_;
  std::string dir_;
  std::string why_;
  pid_t group_ = 0;  // the server's process group (its leader's pid)
};

// The sink's monitor, recorded while this lives: 48 kHz mono 16-bit samples.
class MonitorRecording {
 public:
  using Clock = std::chrono::steady_clock;
  // latencyMs: what parec asks of the sink; a short one has the sink play in small blocks, so
  // what it plays reaches the recording at once (and a new stream starts at once).
  explicit MonitorRecording(const SoundServer& server, int latencyMs = 5);
  ~MonitorRecording();
  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;

  // Waits until the recording runs (its first samples came); false when it never did.
  bool waitUntilRecording(std::chrono::milliseconds within);
  // Samples so far, and their count.
  std::vector<std::int16_t> samples() const;
  std::size_t size() const;
  // When sample i reached the recorder, from the arrival of the read that brought it.
  Clock::time_point timeOf(std::size_t i) const;
  // Ends the recording (parec is stopped); samples stay readable.
  void stop();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Stretches of sound in samples: where each starts after at least minSilence silent samples,
// and how long it lasts until the next such silence.
struct SoundRun {
  std::size_t start = 0;
  std::size_t length = 0;
};
std::vector<SoundRun> soundRuns(const std::vector<std::int16_t>& samples, std::size_t minSilence);

}  // namespace quorble::harness
