// alz view: pictures that show a stereogram's hidden surface to someone who cannot
// free-view it, made from the two eyes' views that its revealed depth gives (see
// view/views.h): a red-cyan anaglyph (the default), a wiggle GIF, a shaded relief or
// a side-by-side pair.
//
// The picture is revealed as alz reveal reveals it: by the method its PNG parameters
// name, else classic, with the geometry from the command line first, then from the
// parameters, and what neither gives estimated (classic) or the defaults of alz make
// (linked).
#pragma once

#include <optional>
#include <string>

#include "alz/cli.h"
#include "alz/reading.h"

namespace CLI {
class App;
}

namespace alz {

enum class ViewKind { anaglyph, wiggle, relief, side_by_side };

/// The command's options, filled by the command line.
struct ViewArguments {
  std::string input;
  std::string output;
  bool anaglyph = false, wiggle = false, relief = false, side_by_side = false;
  bool cross_eyed = false;     // side-by-side: right view first, for crossed eyes
  bool colour = false;         // anaglyph: the texture's colours, not its greys
  int gap = 0;                 // side-by-side: black pixels between the views
  unsigned delay = 15;         // wiggle: hundredths of a second a frame
  std::optional<double> relief_height;  // relief: pixels of the nearest level; default: the larger side / 10
  std::string tint;            // relief: RRGGBB; empty: white
  std::string format;          // "png", "ppm" (not wiggle) or empty: from the output's name
  // How the picture is read, as alz reveal takes it (its --cross-eyed is
  // --made-cross-eyed here).
  ReadingOptions reading;
};

/// The kind the flags ask for (anaglyph when none does).
ViewKind view_kind(const ViewArguments& arguments);

/// Adds the subcommand "view" to `app`, filling `arguments` when parsed.
CLI::App* add_view_command(CLI::App& app, ViewArguments& arguments);

/// Runs a parsed view command; returns the exit status.
int run_view(const ViewArguments& arguments, Streams io);

}  // namespace alz
