// Child processes with piped standard streams, a working directory, a user and limits.
#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {

constexpr unsigned kWatchdogSeconds = 120;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// The descriptor is set to -1 so that a second close does nothing and wait can tell a finished
// stream from an open one.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The program must meet its signals as a fresh process would, whatever the test
// runner inherited (a job started in the background ignores SIGINT, for one).
void default_signals() {
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, SIGALRM}) ::signal(signal, SIG_DFL);
  // The mask of blocked signals lasts through execv, so a signal blocked in the test runner would
  // otherwise stay blocked in the program.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void exec_child(const Launch& launch, char* const* argv, int in, int out, int err, const User& user) {
  if (in < 0) in = ::open("/dev/null", O_RDONLY);
  // Copies made by dup2 do not carry close-on-exec, so the standard streams survive execv while
  // the pipes' own descriptors close.
  if (in < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
    ::_exit(126);
  }
  // Groups go first and the user id last, because after setuid the process no longer has the right
  // to change its groups.
  if (launch.as_ordinary_user && user.switch_to &&
      (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)) {
    ::_exit(126);
  }
  if (::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
  if (launch.remove_cwd && ::rmdir(launch.cwd.c_str()) != 0) ::_exit(126);
  // Opening the file after the change of user makes its permissions count for that user; it then
  // replaces the pipe or /dev/null on standard input.
  if (launch.input_file) {
    const int file = ::open(launch.input_file->c_str(), O_RDONLY);
    if (file < 0 || ::dup2(file, STDIN_FILENO) < 0) ::_exit(126);
    ::close(file);
  }
  if (launch.file_size_limit) {
    const rlimit limit{*launch.file_size_limit, *launch.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  if (launch.process_limit) {
    const rlimit limit{*launch.process_limit, *launch.process_limit};
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(126);
  }
  if (launch.address_space_limit) {
    const rlimit limit{*launch.address_space_limit, *launch.address_space_limit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
  }
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  // SIGALRM must be at its default and unblocked before the alarm starts, since the alarm lasts
  // through execv and the default action is what ends a hung program.
  default_signals();
  ::alarm(kWatchdogSeconds);
  ::execv(argv[0], argv);
  ::_exit(127);
}

// Reads once per call, after poll has reported the stream; end of file or a real error closes it,
// while EINTR leaves it for the next round.
void drain(int& fd, std::string& into) {
  char buffer[65536];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    close_fd(fd);
  }
}

}  // namespace

bool superuser() { return ::geteuid() == 0; }

User ordinary_user() {
  if (superuser()) return {kNobody, kNogroup, true};
  return {::geteuid(), ::getegid(), false};
}

Running::Running(const Launch& launch) {
  ::signal(SIGPIPE, SIG_IGN);  // a child that ends early must not kill the test
  // The argument array is built before fork because allocating memory in the child is not
  // async-signal-safe; execv wants writable char pointers, hence the copy.
  std::vector<std::string> words = launch.argv;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const User user = ordinary_user();

  int in[2] = {-1, -1}, out[2], err[2];
  if ((launch.input && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) exec_child(launch, argv.data(), in[0], out[1], err[1], user);
  // Were the parent to keep the write ends, reads of the child's output would not reach end of
  // file and wait would not finish.
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  if (launch.input) {
    const std::string& bytes = *launch.input;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the program no longer reads
      done += static_cast<std::size_t>(n);
    }
    if (!launch.keep_input_open) close_fd(in_);
  }
}

Running::~Running() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
}

void Running::send(int signal) const { ::kill(pid_, signal); }

Outcome Running::wait() {
  Outcome o;
  // Both streams are read together so that a child filling one pipe does not stall while the other
  // is awaited; poll skips an entry whose descriptor is -1.
  while (out_ >= 0 || err_ >= 0) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    if (fds[0].revents != 0) drain(out_, o.out);
    if (fds[1].revents != 0) drain(err_, o.err);
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // Clearing the id keeps the destructor from signalling a process id that the system may have
  // given to another process.
  pid_ = -1;
  close_fd(in_);
  o.exited = WIFEXITED(status);
  if (o.exited) o.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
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

}  // namespace testing_support
