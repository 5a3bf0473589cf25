// alz run in process: the words parsed and run by the program's own command line,
// with its standard streams captured, for tests that need no separate process.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "alz/cli.h"

namespace alz_test {

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

/// alz with `words` (the subcommand first), as the program runs them.
inline Ran run_in_process(std::vector<std::string> words) {
  words.insert(words.begin(), alz::kProgram);
  std::ostringstream out, err;
  Ran ran;
  ran.status = alz::run(words, alz::Streams{out, err, false});
  ran.out = out.str();
  ran.err = err.str();
  return ran;
}

}  // namespace alz_test
