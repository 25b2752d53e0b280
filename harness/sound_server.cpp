/*
 * Runs a private PulseAudio or PipeWire server whose output goes to a null sink, and records what
 * is played there with the time of each sample. The server and its clients share a temporary
 * folder, and one set of environment overrides points them at it. Starting launches the server in
 * its own process group, then polls it through pactl until the sink is listed. A recording runs
 * parec on the sink's monitor, while a reader thread appends bytes and read times to a state
 * shared under a mutex. Plain functions then turn those samples into runs of sound.
 */
#include "harness/sound_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace quorble::harness {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Builds the null-terminated array that exec expects. The pointers lead into the strings of texts,
// so texts must outlive the result and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& t : texts) result.push_back(t.data());
  result.push_back(nullptr);
  return result;
}

// Starts argv[0] (found on PATH) with env, its output to outFd (or the log file), in a process
// group of its own. The pid, or 0.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, int outFd,
            const std::string& log) {
  // Both arrays are built before fork: if other threads are running, the child may not allocate
  // memory, because a lock could have been held at the moment of the fork.
  std::vector<char*> args = pointers(argv);
  std::vector<char*> envp = pointers(env);
  const pid_t pid = fork();
  // The parent learns only whether fork worked. A program that cannot be executed still yields a
  // pid and shows up later as exit status 127.
  if (pid != 0) return pid < 0 ? 0 : pid;
  setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  // A signal mask survives exec, so signals blocked in this process would otherwise stay blocked
  // in the program.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const int in = open("/dev/null", O_RDONLY);
  const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  dup2(in, 0);
  dup2(outFd >= 0 ? outFd : logFd, 1);
  dup2(logFd, 2);
  // Descriptors 0 to 2 are set up by now and everything above is closed. An inherited writing end
  // of a pipe would keep its reader from ever seeing the end of the output.
  syscall(SYS_close_range, 3U, ~0U, 0U);
  // The search for the program uses this process's PATH, not one passed in env.
  execvpe(args[0], args.data(), envp.data());
  // Reached only if exec failed. _exit skips the exit handlers and stdio buffers copied from the
  // parent.
  _exit(127);
}

// Runs a command to its end (at most within), and gives its output when it exited with 0.
std::optional<std::string> capture(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& env, const std::string& log,
                                   std::chrono::milliseconds within = 10s) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = spawn(argv, env, pipeFds[1], log);
  // Our own copy of the writing end has to go, or read would never report the end of output after
  // the command has finished.
  close(pipeFds[1]);
  if (pid == 0) {
    close(pipeFds[0]);
    return std::nullopt;
  }
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + within;
  char buffer[4096];
  for (;;) {
    // The remaining time is worked out afresh for each poll, so a command that keeps writing
    // cannot extend the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{pipeFds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A command still running at the deadline is killed by the signal, so it did not exit normally
  // and its partial output is dropped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Reads the process group from /proc, or gives 0 if the process is gone. The name in parentheses
// may itself hold spaces or parentheses, so parsing starts after the last one: "812 (a) b) S 1
// 800" leaves "S 1 800" and gives 800.
pid_t groupOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) return 0;
  std::istringstream fields(text.substr(nameEnd + 2));
  std::string state;
  pid_t parent = 0;
  pid_t group = 0;
  fields >> state >> parent >> group;
  return group;
}

}  // namespace

SoundServer::SoundServer(Kind kind) : kind_(kind) {
  char pattern[] = "/tmp/quorble-sound-XXXXXX";
  if (mkdtemp(pattern) != nullptr) dir_ = pattern;
  std::error_code error;
  fs::create_directories(dir_ + "/run", error);
  // Replaces the mode with 0700, since a runtime directory is expected to be accessible to its
  // owner alone.
  fs::permissions(dir_ + "/run", fs::perms::owner_all, error);
  fs::create_directories(dir_ + "/home/.config/pulse", error);
  // A client never starts a server of its own.
  std::ofstream(dir_ + "/home/.config/pulse/client.conf") << "autospawn = no\n";
}

SoundServer::~SoundServer() {
  // The server goes first, so that it is not still writing into the folder while that is being
  // removed.
  kill();
  std::error_code error;
  if (!dir_.empty()) fs::remove_all(dir_, error);
}

const char* SoundServer::name() const {
  return kind_ == Kind::pulseAudio ? "PulseAudio" : "PipeWire";
}

// A value of nullopt means the variable must be absent, not empty; both useInThisProcess and
// environment keep to that.
std::map<std::string, std::optional<std::string>> SoundServer::clientEnv() const {
  return {
      {"XDG_RUNTIME_DIR", dir_ + "/run"},
      {"HOME", dir_ + "/home"},
      {"PULSE_SERVER", "unix:" + dir_ + "/run/pulse/native"},
      {"PULSE_CLIENTCONFIG", dir_ + "/home/.config/pulse/client.conf"},
      {"PULSE_COOKIE", dir_ + "/home/.config/pulse/cookie"},
      {"PIPEWIRE_RUNTIME_DIR", dir_ + "/run"},
      {"PIPEWIRE_REMOTE", std::nullopt},
      {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
      {"XDG_CONFIG_HOME", dir_ + "/home/.config"},
      {"SDL_AUDIODRIVER", std::nullopt},
  };
}

// Changes the whole process and does not restore the old values. No other thread may be reading
// the environment meanwhile.
void SoundServer::useInThisProcess() const {
  for (const auto& [name, value] : clientEnv()) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

// Inherited entries that have an override are left out before the new ones are added, so no
// overridden name appears twice.
std::vector<std::string> SoundServer::environment() const {
  const auto overrides = clientEnv();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (!overrides.contains(std::string(entry.substr(0, entry.find('='))))) {
      env.emplace_back(entry);
    }
  }
  for (const auto& [name, value] : overrides) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

// Gives nullopt if pactl cannot be run, exits with an error or exceeds capture's default limit of
// 10 s.
std::optional<std::string> SoundServer::pactl(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"pactl"};
  argv.insert(argv.end(), args.begin(), args.end());
  return capture(argv, environment(), dir_ + "/pactl.log");
}

// The deadline is checked only between attempts, so a slow pactl call can carry the wait past it.
bool SoundServer::waitUntilAnswering(std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto sinks = pactl({"list", "short", "sinks"});
        sinks && sinks->find(kSink) != std::string::npos) {
      // Clients that name no device then play into this sink. If setting it fails, the wait ends
      // with false at once.
      return pactl({"set-default-sink", kSink}).has_value();
    }
    // Notices a server that died early and reaps it. Clearing group_ keeps kill() from signalling
    // a process group that is no longer ours.
    if (group_ > 0 && waitpid(group_, nullptr, WNOHANG) == group_) {
      group_ = 0;
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

bool SoundServer::start() {
  if (running()) return true;
  why_.clear();
  // The same rate, channel count and sample format as MonitorRecording asks of parec.
  const std::string sinkArgs = std::string("sink_name=") + kSink +
                               " rate=" + std::to_string(kRate) + " channels=1 format=s16le";
  const std::string log = dir_ + "/server.log";
  if (dir_.empty()) {
    why_ = "no private folder for the server";
    return false;
  }
  if (kind_ == Kind::pulseAudio) {
    for (const char* program : {"pulseaudio", "pactl", "parec"}) {
      if (!onPath(program)) {
        why_ = std::string(program) + " is not installed (Debian: pulseaudio, pulseaudio-utils)";
        return false;
      }
    }
    // Staying in the foreground keeps the server as leader of the group in group_, which waitpid
    // and kill() rely on. It also must not exit when no client is connected.
    group_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--system=no",
                    "--exit-idle-time=-1", "--log-target=stderr",
                    "--load=module-null-sink " + sinkArgs, "--load=module-native-protocol-unix"},
                   environment(), -1, log);
  } else {
    for (const char* program :
         {"pipewire", "pipewire-pulse", "wireplumber", "dbus-run-session", "pactl", "parec"}) {
      if (!onPath(program)) {
        why_ = std::string(program) + " is not installed";
        return false;
      }
    }
    // A killed server leaves its sockets behind.
    std::error_code error;
    // The script below waits for the pipewire-0 socket to appear; a leftover one would end that
    // wait before the new daemon is listening.
    for (const char* socket : {"/run/pipewire-0", "/run/pipewire-0.lock", "/run/pulse/native"}) {
      fs::remove(dir_ + socket, error);
    }
    // The daemon first; the session manager and the PulseAudio front end connect to it.
    const std::string script =
        "pipewire & "
        "while [ ! -S \"$XDG_RUNTIME_DIR/pipewire-0\" ]; do sleep 0.05; done; "
        "wireplumber & pipewire-pulse & wait";
    // The closing "wait" in the script keeps the shell, and with it the group's leader, alive as
    // long as the background programs run.
    group_ = spawn({"dbus-run-session", "--", "sh", "-c", script}, environment(), -1, log);
    if (group_ > 0) {
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      // The module can be loaded only once the PulseAudio front end answers. If loading fails,
      // waitUntilAnswering does not find the sink and start() fails there.
      while (!pactl({"info"}) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
      }
      pactl({"load-module", "module-null-sink", sinkArgs});
    }
  }
  if (group_ == 0) {
    why_ = std::string("cannot start ") + name();
    return false;
  }
  if (!waitUntilAnswering(20s)) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    why_ = std::string(name()) + " did not come up: " + text.str().substr(0, 2000);
    kill();
    return false;
  }
  return true;
}

void SoundServer::kill() {
  if (group_ <= 0) return;
  ::kill(-group_, SIGKILL);
  int status = 0;
  // Only the leader is a child of this process, so it alone can be reaped here; an interrupted
  // wait is repeated.
  while (waitpid(group_, &status, 0) < 0 && errno == EINTR) {
  }
  // The rest of the group (PipeWire's helpers) goes with the signal; wait until it has.
  for (int look = 0; look < 100 && !pids().empty(); ++look) std::this_thread::sleep_for(10ms);
  // Cleared last, because pids() above finds the remaining members by comparing with group_.
  group_ = 0;
}

std::vector<pid_t> SoundServer::pids() const {
  std::vector<pid_t> result;
  if (group_ <= 0) return result;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return result;
  while (const dirent* entry = readdir(proc)) {
    // Entries that are not process numbers turn into 0 and are skipped.
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid > 0 && groupOf(pid) == group_) result.push_back(pid);
  }
  closedir(proc);
  return result;
}

std::vector<SoundServer::Stream> SoundServer::streams() const {
  return streamsIfAnswering().value_or(std::vector<Stream>{});
}

// Tells "no streams" (an empty list) from "no answer" (nullopt), a difference that streams()
// drops.
std::optional<std::vector<SoundServer::Stream>> SoundServer::streamsIfAnswering() const {
  std::vector<Stream> result;
  const auto listing = pactl({"list", "sink-inputs"});
  if (!listing) return std::nullopt;
  std::istringstream lines(*listing);
  for (std::string line; std::getline(lines, line);) {
    const auto text = line.substr(line.find_first_not_of(" \t") == std::string::npos
                                      ? line.size()
                                      : line.find_first_not_of(" \t"));
    // Each heading opens a new stream, and the lines after it fill in the last one; anything
    // before the first heading is ignored.
    if (text.starts_with("Sink Input #")) result.emplace_back();
    if (result.empty()) continue;
    if (text.starts_with("Corked:")) result.back().corked = text.find("yes") != std::string::npos;
    if (text.starts_with("application.name = \"")) {
      // The prefix is 20 characters long and the closing quote is one more: for application.name =
      // "game", 25 characters, this takes 4 from position 20.
      result.back().application = text.substr(20, text.size() - 21);
    }
  }
  return result;
}

// --- The monitor -------------------------------------------------------------------------

struct MonitorRecording::State {
  // Guards bytes and reads. The descriptors are used by the reader without it, so they may be
  // closed only after the thread has been joined.
  mutable std::mutex mutex;
  std::condition_variable grew;
  std::string bytes;
  struct Read {
    Clock::time_point at;
    // The total number of bytes held after this read, so the values rise from one entry to the
    // next.
    std::size_t end;
  };
  std::vector<Read> reads;
  pid_t pid = 0;
  int fd = -1;
  // A pipe whose only use is to wake the reader from its unlimited poll.
  int stopFds[2] = {-1, -1};
  std::thread reader;
};

MonitorRecording::MonitorRecording(const SoundServer& server, int latencyMs)
    : state_(std::make_shared<State>()) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0 || pipe2(state_->stopFds, O_CLOEXEC) != 0) return;
  std::vector<std::string> env;
  for (const auto& [name, value] : server.clientEnv()) {
    if (value) env.push_back(name + "=" + *value);
  }
  env.push_back("PATH=/usr/bin:/bin");
  state_->pid = spawn({"parec", std::string("--device=") + SoundServer::kSink + ".monitor", "--raw",
                       "--format=s16le", "--rate=" + std::to_string(SoundServer::kRate),
                       "--channels=1", "--latency-msec=" + std::to_string(latencyMs)},
                      env, pipeFds[1], "/dev/null");
  close(pipeFds[1]);
  state_->fd = pipeFds[0];
  // The thread holds its own reference to the state, which therefore lives at least as long as the
  // thread.
  state_->reader = std::thread([state = state_] {
    char buffer[8192];
    for (;;) {
      pollfd fds[2] = {{state->fd, POLLIN, 0}, {state->stopFds[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno == EINTR) continue;
      if (fds[1].revents != 0) return;
      const ssize_t n = read(state->fd, buffer, sizeof buffer);
      // Taken before locking, so that waiting for the mutex does not make the samples look later
      // than they were.
      const auto at = Clock::now();
      if (n <= 0) return;
      std::lock_guard lock(state->mutex);
      state->bytes.append(buffer, static_cast<std::size_t>(n));
      state->reads.push_back({at, state->bytes.size()});
      state->grew.notify_all();
    }
  });
}

MonitorRecording::~MonitorRecording() {
  stop();
}

// Can be called repeatedly: each step checks or resets its own mark. What was recorded stays
// readable afterwards.
void MonitorRecording::stop() {
  if (state_->pid > 0) {
    ::kill(-state_->pid, SIGKILL);
    int status = 0;
    while (waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    state_->pid = 0;
  }
  if (state_->reader.joinable()) {
    const char stop = 1;
    if (write(state_->stopFds[1], &stop, 1) < 0) {
    }
    state_->reader.join();
  }
  for (int* fd : {&state_->fd, &state_->stopFds[0], &state_->stopFds[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool MonitorRecording::waitUntilRecording(std::chrono::milliseconds within) {
  std::unique_lock lock(state_->mutex);
  // 960 bytes are 480 samples of 16 bits; silent ones count too.
  return state_->grew.wait_for(lock, within, [this] { return state_->bytes.size() >= 960; });
}

std::vector<std::int16_t> MonitorRecording::samples() const {
  std::lock_guard lock(state_->mutex);
  // A read may end in the middle of a sample, so an odd last byte is left out: 5 bytes give 2
  // samples.
  std::vector<std::int16_t> result(state_->bytes.size() / 2);
  std::copy_n(state_->bytes.data(), result.size() * 2, reinterpret_cast<char*>(result.data()));
  return result;
}

std::size_t MonitorRecording::size() const {
  std::lock_guard lock(state_->mutex);
  return state_->bytes.size() / 2;
}

// Counts back from the read that brought the sample, taking its moment as the end of its last
// sample. With reads ending at bytes 100 and 300, sample 60 starts at byte 120, so it lies (300 -
// 120) / 2 = 90 sample periods before the second read. A sample that has not arrived gives the
// latest possible time.
MonitorRecording::Clock::time_point MonitorRecording::timeOf(std::size_t i) const {
  std::lock_guard lock(state_->mutex);
  const std::size_t byte = i * 2;
  const auto read = std::upper_bound(state_->reads.begin(), state_->reads.end(), byte,
                                     [](std::size_t b, const State::Read& r) { return b < r.end; });
  if (read == state_->reads.end()) return Clock::time_point::max();
  const auto after = std::chrono::nanoseconds(static_cast<std::int64_t>((read->end - byte) / 2) *
                                              1'000'000'000 / SoundServer::kRate);
  return read->at - after;
}

// Joins sounds separated by fewer than minSilence zero samples; a run's length includes those gaps
// but no trailing silence. With minSilence 3, the samples 0 5 0 0 7 0 0 0 2 give a run at 1 of
// length 4 and a run at 8 of length 1.
std::vector<SoundRun> soundRuns(const std::vector<std::int16_t>& samples, std::size_t minSilence) {
  std::vector<SoundRun> runs;
  std::size_t silent = minSilence;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) {
      ++silent;
      continue;
    }
    if (silent >= minSilence || runs.empty()) {
      runs.push_back({i, 1});
    } else {
      runs.back().length = i + 1 - runs.back().start;
    }
    silent = 0;
  }
  return runs;
}

}  // namespace quorble::harness
