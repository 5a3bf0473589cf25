// alz text: a depth map of text, its letters raised flat, round or chamfered, in
// any font FreeType reads (by default DejaVu Sans Bold, found through fontconfig).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "alz/cli.h"

namespace CLI {
class App;
}

namespace alz {

/// The command's options, filled by the command line.
struct TextArguments {
  std::string text;    // UTF-8; a line break or the two characters \n in it break lines
  std::string output;  // a .png or .pgm file, or - for standard output (PNG)
  std::string font;    // a font file; empty: the default font
  std::optional<double> size;  // the em size in pixels; unset: the largest that fits
  std::string profile = "flat";
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::uint32_t margin = 32;
  std::optional<double> radius;  // the round or chamfer profile's radius in pixels
};

/// The command line's text with "\\n" as a line break and "\\\\" as one backslash;
/// every other backslash stays as it is.
std::string unescape_lines(const std::string& text);

/// Adds the subcommand "text" to `app`, filling `arguments` when parsed.
CLI::App* add_text_command(CLI::App& app, TextArguments& arguments);

/// Runs a parsed text command; returns the exit status. Problems are reported as
/// "alz: NAME: reason", NAME the font file for the font's and "text" for the
/// text's; nothing is written then.
int run_text(const TextArguments& arguments, Streams io);

}  // namespace alz
