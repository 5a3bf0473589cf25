// Runs a program as a child process: in a given directory, as the ordinary user when
// asked, under a file-size limit when asked, with every signal at its default.
// Standard input is /dev/null; standard output and error are collected.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace files_testing {

struct Launch {
  Launch(std::vector<std::string> words, std::filesystem::path dir) : argv(std::move(words)), cwd(std::move(dir)) {}
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::filesystem::path cwd;
  bool as_ordinary_user = false;
  std::optional<rlim_t> file_size_limit;  // writes past it fail or raise SIGXFSZ
};

struct Ended {
  bool exited = false;
  int status = -1;
  int signal = 0;
  std::string out;
  std::string err;
  std::string describe() const;
};

/// A started program. The destructor kills and reaps one that was not waited for.
class Running {
 public:
  explicit Running(const Launch& launch);
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  void send(int signal) const;
  /// Collects the output to its end and waits for the program to end.
  Ended wait();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

inline Ended run(const Launch& launch) { return Running(launch).wait(); }

}  // namespace files_testing
