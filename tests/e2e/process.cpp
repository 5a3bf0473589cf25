// Child processes with piped standard streams, a working directory and limits.
#include "e2e/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

// The alarm is set just before exec and stays pending across it, so the limit covers the program
// itself.
constexpr unsigned kWatchdogSeconds = 120;

void make_pipe(int fds[2]) {
  // Close-on-exec keeps the child from holding spare pipe ends: with its own copy of the input's
  // write end it would never see end of file. The dup2 copies made in exec_child do not inherit
  // the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

// Setting the descriptor to -1 makes a second call harmless, which the last close of in[1] in
// run_program relies on.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void exec_child(const Launch& launch, char* const* argv, int in_fd, int out_fd, int err_fd) {
  // Failures in here can reach the parent only as an exit status: 126 for the setup, 127 when exec
  // itself fails.
  if (::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
  if (launch.remove_cwd && ::rmdir(launch.cwd.c_str()) != 0) ::_exit(126);
  if (in_fd < 0) in_fd = ::open("/dev/null", O_RDONLY);
  if (in_fd < 0 || ::dup2(in_fd, STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 ||
      ::dup2(err_fd, STDERR_FILENO) < 0) {
    ::_exit(126);
  }
  if (launch.file_size_limit) {
    const rlimit limit{*launch.file_size_limit, *launch.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
  }
  ::signal(SIGPIPE, SIG_DFL);
  ::alarm(kWatchdogSeconds);
  ::execv(argv[0], argv);
  ::_exit(127);
}

}  // namespace

Outcome run_program(const Launch& launch) {
  ::signal(SIGPIPE, SIG_IGN);  // a child that ends early must not kill the test

  // execv wants writable strings, hence the copy. It is made before the fork because allocating
  // memory in the child is not async-signal-safe, and it is complete before pointers into it are
  // taken.
  std::vector<std::string> words = launch.argv;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int in[2] = {-1, -1}, out[2], err[2];
  if (launch.input) make_pipe(in);
  make_pipe(out);
  make_pipe(err);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) exec_child(launch, argv.data(), in[0], out[1], err[1]);

  close_fd(in[0]);
  // The parent must drop its copies of the write ends, or the reads below would never see end of
  // file.
  close_fd(out[1]);
  close_fd(err[1]);
  if (launch.input) {
    const std::string& bytes = *launch.input;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(in[1], bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the program no longer reads
      done += static_cast<std::size_t>(n);
    }
    if (!launch.keep_input_open) close_fd(in[1]);
  }

  Outcome o;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&o.out, &o.err};
  int open_streams = 2;
  // Both streams are read together, so a program that fills one pipe is not blocked while the
  // parent waits on the other. poll skips entries whose descriptor is -1, as a finished stream's
  // is.
  while (open_streams > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }

  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  close_fd(in[1]);
  o.exited = WIFEXITED(wait_status);
  if (o.exited) o.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) o.signal = WTERMSIG(wait_status);
  return o;
}

std::string describe(const Outcome& o) {
  std::ostringstream s;
  if (o.exited) {
    s << "exit status " << o.status;
  } else {
    s << "killed by signal " << o.signal;
  }
  s << "\n--- stdout (" << o.out.size() << " bytes) ---\n" << o.out << "\n--- stderr ---\n" << o.err;
  return s.str();
}

}  // namespace e2e
