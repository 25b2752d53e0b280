// Runs a program as the foreground job of its terminal, the way an interactive shell does, so
// that a stop signal really stops it: the process group of a session leader is orphaned, and
// the kernel ignores stop signals from the terminal there.
//
//   e2e_job_shell [--ignore-hangup] program [arguments...]
//
// The shell takes the terminal back whenever the job stops; SIGUSR1 to the shell is "fg": the
// terminal goes to the job again and the job is continued. The shell ends the way the job
// ended: with its exit status, or killed by the same signal. With --ignore-hangup the shell
// outlives a hang-up of the terminal, so the job is not sent SIGHUP and sees the terminal
// gone only by reading it. Prints nothing.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

int main(int argc, char** argv) {
  int first = 1;
  bool ignoreHangup = false;
  if (argc > 1 && std::strcmp(argv[1], "--ignore-hangup") == 0) {
    ignoreHangup = true;
    first = 2;
  }
  if (first >= argc) return 2;

  // A shell in the background still hands the terminal around.
  ::signal(SIGTTOU, SIG_IGN);
  if (ignoreHangup) ::signal(SIGHUP, SIG_IGN);
  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGCHLD);
  sigaddset(&wanted, SIGUSR1);
  sigset_t usual;
  ::sigprocmask(SIG_BLOCK, &wanted, &usual);

  const pid_t job = ::fork();
  if (job < 0) return 2;
  if (job == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &usual, nullptr);
    ::execv(argv[first], argv + first);
    ::_exit(127);
  }
  // Both sides set the group and the foreground, whichever runs first.
  ::setpgid(job, job);
  ::tcsetpgrp(STDIN_FILENO, job);

  for (;;) {
    int sig = 0;
    if (::sigwait(&wanted, &sig) != 0) continue;
    if (sig == SIGUSR1) {
      ::tcsetpgrp(STDIN_FILENO, job);
      ::kill(-job, SIGCONT);
      continue;
    }
    int status = 0;
    while (::waitpid(job, &status, WNOHANG | WUNTRACED) == job) {
      if (WIFSTOPPED(status)) {
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        continue;
      }
      // Ends the moment the job does: nothing is buffered, and a sanitizer's leak scan at exit
      // would only put off the end that the tests time.
      if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
      const int ended = WTERMSIG(status);
      ::signal(ended, SIG_DFL);
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, ended);
      ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
      ::raise(ended);
      return 128 + ended;
    }
  }
}
