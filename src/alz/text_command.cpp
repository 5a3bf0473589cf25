// alz text: the font read, the text drawn and shaped, the depth map written.
#include "alz/text_command.h"

#include <CLI/CLI.hpp>

#include "alz/depth_output.h"
#include "alz/io.h"
#include "text/error.h"
#include "text/font_lookup.h"
#include "text/text_depth.h"
#include "make/outcome.h"

namespace alz {

namespace {

// Turns a parsed text command into a depth map. add_text_command binds the options to the fields
// of a TextArguments, which must therefore outlive the parsing, and run_text later works through
// it in a fixed order: font bytes, font, drawn text, encoded picture, output. Each stage that
// fails ends the run with one line on the error stream and the failed status, so the output is
// written only once the whole picture is encoded in memory.
int fail(Streams io, const std::string& name, const std::string& reason) {
  io.err << "alz: " << name << ": " << reason << '\n';
  return kExitFailed;
}

// A word that is neither "round" nor "chamfer" gives flat; on the command line the option's
// IsMember check has already refused other words.
text_depth::Profile profile_named(const std::string& word) {
  if (word == "round") return text_depth::Profile::round;
  if (word == "chamfer") return text_depth::Profile::chamfer;
  return text_depth::Profile::flat;
}

}  // namespace

std::string unescape_lines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Pairs are taken from left to right, so the four characters \\nb give a backslash, then "nb",
    // and no line break. A backslash at the very end has no partner and is copied, as is one
    // before any other letter: \t stays two characters.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? '\n' : '\\';
      // Steps over the pair's second character, which could otherwise be read as the start of
      // another pair.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

CLI::App* add_text_command(CLI::App& app, TextArguments& a) {
  CLI::App* command = app.add_subcommand("text", "Make a depth map of text: its letters raised from a black ground");
  command->add_option("TEXT", a.text,
                      "The text, UTF-8; a line break in it, or \\n, starts a new line (\\\\ is a backslash)")->required();
  command->add_option("-o,--output", a.output, "The depth map: a 16-bit grey PNG (.pgm: PGM); - is standard output")
      ->required();
  command->add_option("--font", a.font, "A TrueType or OpenType font file (default: DejaVu Sans Bold)");
  command->add_option("--size", a.size, "The letters' em size in pixels (default: the largest that fits the frame)")
      ->check(CLI::Range(1.0, 100000.0));
  command->add_option("--profile", a.profile,
                      "flat: letters at one height; round: each stroke a dome; chamfer: each stroke bevelled")
      ->capture_default_str()
      ->check(CLI::IsMember({"flat", "round", "chamfer"}));
  command->add_option("--width", a.width,
                      "The frame's width (default: 1280, or with --size the text's width plus the margins)")
      ->check(CLI::Range(1u, text_depth::kMaxSide));
  command->add_option("--height", a.height,
                      "The frame's height (default: 720, or with --size the text's height plus the margins)")
      ->check(CLI::Range(1u, text_depth::kMaxSide));
  command->add_option("--margin", a.margin, "Pixels left free around the text")
      ->capture_default_str()
      ->check(CLI::Range(0u, text_depth::kMaxSide));
  command->add_option("--radius", a.radius,
                      "round, chamfer: the stroke's rise in pixels (default: the thickest stroke's half width "
                      "for round, half that for chamfer)")
      ->check(CLI::Range(0.01, 100000.0));
  command->footer(
      "Examples:\n"
      "  alz text 'HELLO' -o hello-depth.png\n"
      "  alz text 'ALZURA' --profile round -o - | alz make - -o word.png\n");
  return command;
}

int run_text(const TextArguments& a, Streams io) {
  // The name for errors raised before a font file is known, such as a failed lookup of the default
  // font.
  const std::string font_name = a.font.empty() ? text_depth::kDefaultFont : a.font;
  // Empty until the bytes are read, and declared outside the try block because the drawing below
  // needs it.
  std::optional<text_depth::Font> font;
  try {
    std::string path = a.font;
    if (path.empty()) path = text_depth::find_font_file(text_depth::kDefaultFont);
    const Endpoint font_file = Endpoint::of(path);
    const auto bytes = read_input(font_file);
    if (!bytes.ok()) return fail(io, font_file.input_name(), bytes.reason());
    // The inner handler names the file that was actually opened; left to the outer one, a default
    // font that does not parse would be reported under the font's name instead of its path.
    try {
      font.emplace(bytes.value());
    } catch (const text_depth::Error& e) {
      return fail(io, font_file.input_name(), e.what());
    }
  } catch (const text_depth::Error& e) {
    return fail(io, font_name, e.what());
  }

  text_depth::TextOptions options;
  options.profile = profile_named(a.profile);
  options.pixel_size = a.size;
  options.width = a.width;
  options.height = a.height;
  options.margin = a.margin;
  options.radius = a.radius;
  text_depth::Depth depth;
  try {
    // The escapes are resolved only here, so a.text keeps what was typed.
    depth = text_depth::render_text(*font, unescape_lines(a.text), options);
  } catch (const text_depth::Error& e) {
    return fail(io, "text", e.what());
  } catch (const std::bad_alloc&) {
    return fail(io, "text", make_core::kNotEnoughMemory);
  }
  std::string reason;
  // An empty result means failure, with the cause left in reason.
  const auto bytes = encode_depth(a.output, depth.width, depth.height, depth.values, reason);
  if (!bytes) return fail(io, "text", reason);
  if (const auto written = write_output(Endpoint::of(a.output), *bytes, io.out); !written.ok()) {
    return fail(io, "text", written.reason());
  }
  return kExitDone;
}

}  // namespace alz
