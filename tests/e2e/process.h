// Runs a program as a child process in a given working directory, feeding its
// standard input and collecting its standard output, standard error and exit status.
#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct Launch {
  Launch(std::vector<std::string> program_and_words, std::filesystem::path dir)
      : argv(std::move(program_and_words)), cwd(std::move(dir)) {}

  std::vector<std::string> argv;     // argv[0] is the program's path
  std::filesystem::path cwd;         // an absolute path
  std::optional<std::string> input;  // piped to standard input; none: /dev/null
  bool keep_input_open = false;      // the pipe is closed only once the program has ended
  bool remove_cwd = false;           // cwd is removed after the child enters it, before exec
  std::optional<rlim_t> file_size_limit;  // writes past this size fail (EFBIG)
};

struct Outcome {
  bool exited = false;  // false: ended by a signal
  int status = -1;      // exit status, when exited
  int signal = 0;       // the signal, when not exited
  std::string out;
  std::string err;
};

/// Runs the program to its end. A program still running after a generous watchdog
/// period is killed by SIGALRM, so a program that waits forever fails its test
/// instead of hanging it.
Outcome run_program(const Launch& launch);

/// A printable account of an outcome for failure messages.
std::string describe(const Outcome& o);

}  // namespace e2e
