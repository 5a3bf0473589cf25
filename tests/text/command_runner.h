// Runs one alz subcommand in process: its CLI11 options on an app of its own, the
// words parsed as alz parses them, and the command run with captured streams.
#pragma once

#include <CLI/CLI.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "alz/cli.h"

namespace command_test {

struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

/// `add(app, arguments)` registers the subcommand, `run(arguments, streams)` runs it.
template <class Arguments, class Add, class Runner>
Run run_command(const std::vector<std::string>& words, Add add, Runner run) {
  CLI::App app{"alz", "alz"};
  app.require_subcommand(1);
  Arguments arguments;
  add(app, arguments);
  std::ostringstream out, err;
  Run result;
  try {
    std::vector<std::string> backwards(words.rbegin(), words.rend());
    app.parse(backwards);
    result.status = run(arguments, alz::Streams{out, err, false});
  } catch (const CLI::ParseError& e) {
    app.exit(e, out, err);
    result.status = e.get_exit_code() == 0 ? alz::kExitDone : alz::kExitUsage;
  }
  result.out = out.str();
  result.err = err.str();
  return result;
}

}  // namespace command_test
