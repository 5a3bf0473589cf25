// Runs a program as a child process: in a given working directory, as the ordinary
// user when asked, under a file-size or address-space limit when asked, with every
// signal at its default; its standard input fed from a string, a file or /dev/null,
// its standard output, standard error and exit status collected.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// Who the tests act as where permissions matter. Permissions do not bind the
/// superuser, so tests run as root act as nobody (65534) in their child processes;
/// any other user acts as itself.
struct User {
  uid_t uid;
  gid_t gid;
  bool switch_to;  // the child changes to this user before it goes on
};
User ordinary_user();
bool superuser();

struct Launch {
  Launch(std::vector<std::string> program_and_words, std::filesystem::path dir)
      : argv(std::move(program_and_words)), cwd(std::move(dir)) {}

  std::vector<std::string> argv;          // argv[0] is the program's path
  std::filesystem::path cwd;              // an absolute path
  std::optional<std::string> input;       // piped to standard input; none: /dev/null
  bool keep_input_open = false;           // the pipe is closed only once the program has ended
  bool remove_cwd = false;                // cwd is removed after the child enters it, before exec
  bool as_ordinary_user = false;          // the child runs as ordinary_user()
  std::optional<rlim_t> file_size_limit;  // writes past it fail or raise SIGXFSZ, as the program chose
  std::optional<rlim_t> address_space_limit;  // bytes of memory the program may map (RLIMIT_AS)
  std::optional<rlim_t> process_limit;  // processes and threads of the user (RLIMIT_NPROC; not binding root)
  std::optional<std::filesystem::path> input_file;  // standard input opened on this file (from cwd)
};

struct Outcome {
  bool exited = false;  // false: ended by a signal
  int status = -1;      // exit status, when exited
  int signal = 0;       // the signal, when not exited
  std::string out;
  std::string err;
};

/// A started program. A program still running after a generous watchdog period is
/// killed by SIGALRM, so one that waits forever fails its test instead of hanging
/// it. The destructor kills and reaps a program that was not waited for.
class Running {
 public:
  explicit Running(const Launch& launch);
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  void send(int signal) const;
  /// Collects the output to its end and waits for the program to end.
  Outcome wait();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
};

/// Runs the program to its end.
inline Outcome run_program(const Launch& launch) { return Running(launch).wait(); }

/// A printable account of an outcome for failure messages.
std::string describe(const Outcome& o);

}  // namespace testing_support
