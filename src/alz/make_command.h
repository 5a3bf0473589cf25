// alz make: its command line, checked once into one options value, and the run of
// its pictures, one output file or a directory of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "alz/cli.h"
#include "alz/io.h"
#include "alz/linked_make.h"
#include "alz/make.h"
#include "alz/pictures.h"
#include "alz/settings_options.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace alz {

/// Everything a run of make needs, checked.
struct MakeOptions {
  PictureSettings settings;  // the method and its settings, the pattern pink or not
  std::optional<Format> format;
  Endpoint pattern;          // a pattern picture; none for random dots or pink noise
  unsigned jobs = 1;
  bool quiet = false;
};

/// The words of the command line, as parsed.
struct MakeArguments {
  std::vector<std::string> inputs;
  std::string output;
  std::string format_word;
  bool guides = false;
  PictureArguments picture;  // the options every command that makes pictures takes
};

/// Adds the subcommand "make" to `app`, filling `arguments` when parsed.
CLI::App* add_make_command(CLI::App& app, MakeArguments& arguments);

/// Checks a parsed make command into its options and runs it; returns the exit
/// status.
int run_make_command(MakeArguments& arguments, Streams io);

/// Makes the stereograms of `inputs` into `output` (a file for one input, else a
/// directory); returns the exit status.
int run_make(const std::vector<Endpoint>& inputs, const Endpoint& output, MakeOptions& options, Streams io);

}  // namespace alz
