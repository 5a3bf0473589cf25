// alz reveal: the depth hidden in a stereogram, as a grey picture, with a report of
// what was found and, against a true depth map, how well it agrees.
//
// The picture is read by the method it was made with: the one its PNG parameters
// name, else classic. How a method reads it (its geometry) comes from the command
// line first, then from the parameters, and what neither gives is estimated from
// the picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "alz/cli.h"
#include "alz/reading.h"
#include "image/picture.h"
#include "make/parameters.h"
#include "reveal/centred.h"
#include "reveal/compare.h"
#include "reveal/ghosts.h"
#include "reveal/reveal.h"

namespace CLI {
class App;
}

namespace alz {

/// The command's options, filled by the command line.
struct RevealArguments {
  std::string input;
  std::string output;
  // The method and its geometry; unset: the picture's parameters, else estimated
  // (classic) or the defaults of alz make (linked).
  ReadingOptions reading;
  std::string compare;  // the true depth map; empty: none
  std::string format;   // "png", "pgm" or empty: from the output's name
  bool quiet = false;
  unsigned jobs = 1;  // threads that decode the lines; the command line's default: the cores
};

/// The "alz: NAME: " lines that compare a reveal with the true depth: all pixels,
/// then PSNR and SSIM, then those away from depth edges, then the echo pixels and
/// the ghost repeats among those.
std::vector<std::string> comparison_lines(const std::string& name, const std::string& truth_name,
                                          const reveal::Agreement& agreement, const reveal::Ghosts& ghosts);

/// Adds the subcommand "reveal" to `app`, filling `arguments` when parsed.
CLI::App* add_reveal_command(CLI::App& app, RevealArguments& arguments);

/// Runs a parsed reveal command; returns the exit status.
int run_reveal(const RevealArguments& arguments, Streams io);

}  // namespace alz
