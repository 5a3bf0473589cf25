// The alz command: its command line (through CLI11), each subcommand's options
// handed to that subcommand's run, and the exit status.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace alz {

/// The program's name, as messages begin with it.
inline const std::string kProgram = "alz";
/// "alz 0.3.0": the Software text of the pictures it writes and its --version.
std::string software();

/// Exit statuses: every picture written; some failed; a wrong command line.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

/// The most threads -j takes.
constexpr unsigned kMaxJobs = 4096;

struct Streams {
  std::ostream& out;            // standard output: help, version, an output named "-"
  std::ostream& err;            // standard error: problems and the progress line
  bool err_is_terminal = false; // the progress line is drawn only on a terminal
};

/// Runs alz with `args` (args[0] is the program's name) and returns its exit status.
int run(const std::vector<std::string>& args, Streams io);

}  // namespace alz
