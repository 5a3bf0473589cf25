/*
 * Forks a child that sets up its own descriptors, user, directory, limits and signals before exec,
 * while the parent keeps the read ends of two pipes. Waiting drains both pipes together, so a
 * child filling one cannot block while the other is being read, and reaps the child only after
 * both have ended. Setup failures reach the caller as exit status 126 and a failed exec as 127.
 */
#include "process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

#include "scratch.h"

namespace files_testing {

namespace {

// The program must meet its signals as a fresh process would, whatever the test
// runner inherited (a job started in the background ignores SIGINT, for one).
void default_signals() {
  // Exec keeps ignored signals ignored, including the SIGPIPE that the Running constructor ignores
  // before it forks.
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ}) ::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void exec_child(const Launch& launch, char* const* argv, int out, int err, const User& user) {
  const int in = ::open("/dev/null", O_RDONLY);
  if (in < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
    ::_exit(126);
  }
  // The order matters: once setuid has given up the superuser's rights, the groups could no longer
  // be changed.
  if (launch.as_ordinary_user && user.switch_to &&
      (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)) {
    ::_exit(126);
  }
  if (::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
  if (launch.file_size_limit) {
    const rlimit limit{*launch.file_size_limit, *launch.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  default_signals();
  ::execv(argv[0], argv);
  ::_exit(127);
}

void drain(int& fd, std::string& into) {
  char buffer[65536];
  // An interrupted read leaves fd open for the next poll round; end of file or another error
  // closes it and sets -1, which ends the loop in wait().
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    ::close(fd);
    fd = -1;
  }
}

}  // namespace

Running::Running(const Launch& launch) {
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> words = launch.argv;
  std::vector<char*> argv;
  // These pointers lead into words, which must stay unchanged until the fork.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const User user = ordinary_user();

  int out[2], err[2];
  // Close-on-exec drops the child's spare pipe ends; the copies dup2 makes stay open.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) exec_child(launch, argv.data(), out[1], err[1], user);
  ::close(out[1]);
  ::close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

Running::~Running() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

void Running::send(int signal) const { ::kill(pid_, signal); }

Ended Running::wait() {
  Ended e;
  while (out_ >= 0 || err_ >= 0) {
    // poll skips a negative descriptor and reports no events for it, so a finished stream needs no
    // special case.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    if (fds[0].revents != 0) drain(out_, e.out);
    if (fds[1].revents != 0) drain(err_, e.err);
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // The process is reaped, so the destructor must not signal or wait for this id again.
  pid_ = -1;
  e.exited = WIFEXITED(status);
  if (e.exited) e.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

std::string Ended::describe() const {
  std::ostringstream s;
  if (exited) {
    s << "exit status " << status;
  } else {
    s << "ended by signal " << signal;
  }
  s << "\n--- stdout ---\n" << out << "\n--- stderr ---\n" << err;
  return s.str();
}

}  // namespace files_testing
