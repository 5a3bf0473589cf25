// alz view: reading the stereogram and its parameters, revealing it, and the picture
// or animation made from its views.
#include "alz/view_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "alz/io.h"
#include "alz/pictures.h"
#include "alz/reading.h"
#include "image/gif_writer.h"
#include "linked/settings.h"
#include "reveal/centred.h"
#include "reveal/reveal.h"
#include "view/views.h"
#include "make/outcome.h"

namespace alz {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Shows a stereogram's hidden surface as an anaglyph, a wiggle, a relief or a side-by-side pair.
// run_view settles the kind and the output format and checks the options against them before it
// reads any input. It then decodes the picture, plans the reading from the options and the
// picture's own parameters, finds the depth levels, and draws and encodes the result in memory;
// writing comes last. Still pictures are encoded through a colour table as PNG or PPM and a wiggle
// as GIF, and the encoders rely on output_format having refused any other pairing.
enum class OutputFormat { png, ppm, gif };

/// The output's format: --format, else the output's extension, else PNG (GIF for a
/// wiggle); none when it does not suit the kind.
std::optional<OutputFormat> output_format(const ViewArguments& a, ViewKind kind) {
  const bool animation = kind == ViewKind::wiggle;
  std::optional<OutputFormat> format;
  if (!a.format.empty()) {
    // A given --format wins over the name, so the extension is not even looked at.
    format = a.format == "gif" ? OutputFormat::gif : a.format == "ppm" ? OutputFormat::ppm : OutputFormat::png;
  } else if (a.output != "-") {
    const auto dot = a.output.rfind('.');
    const auto slash = a.output.rfind('/');
    // A dot before the last slash belongs to a directory: "out.d/picture" has no extension and
    // gets the kind's default.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
      std::string extension = a.output.substr(dot + 1);
      // The character goes through unsigned char because std::tolower is undefined for negative
      // values, which plain char can hold.
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (extension == "gif") format = OutputFormat::gif;
      else if (extension == "png") format = OutputFormat::png;
      else if (extension == "ppm" || extension == "pnm") format = OutputFormat::ppm;
      else return std::nullopt;
    }
  }
  if (!format) format = animation ? OutputFormat::gif : OutputFormat::png;
  // GIF and wiggle must come together or not at all: a wiggle to "a.png" fails here, and so does a
  // relief to "a.gif".
  if ((*format == OutputFormat::gif) != animation) return std::nullopt;
  return format;
}

/// The colour of "RRGGBB" (with or without a leading '#').
std::optional<image::Rgb> parse_tint(std::string text) {
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  // The length and digits are checked first, so std::stoul below can neither throw nor stop early,
  // and the value fits in 24 bits.
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
  const unsigned long v = std::stoul(text, nullptr, 16);
  // Each cast keeps the low eight bits: for ff8000 the shifts give ff, ff80 and ff8000, hence 255,
  // 128 and 0.
  return image::Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                    static_cast<std::uint8_t>(v)};
}

// Takes both parts by value and moves them on, so a caller that is done with its table and indices
// can hand them over without a copy.
Outcome<Bytes> encode_indexed(std::vector<image::Rgb> colours, view::IndexedView picture, OutputFormat format) {
  IndexedPicture out;
  out.width = static_cast<std::uint32_t>(picture.width);
  out.height = static_cast<std::uint32_t>(picture.height);
  out.colours = std::move(colours);
  out.indices = std::move(picture.indices);
  PngExtras extras;
  extras.text = {{"Software", software()}};
  // Whatever is not PPM is written as PNG, so a GIF format must not come this way.
  return encode(out, format == OutputFormat::ppm ? Format::ppm : Format::png, extras);
}

// The encoder takes indexed pictures only, so a colour table is built from the RGB pixels first.
Outcome<Bytes> encode_rgb(const view::RgbPicture& picture, OutputFormat format) {
  view::Indexed indexed = view::index_colours(picture);
  return encode_indexed(std::move(indexed.colours), std::move(indexed.picture), format);
}

// Needs at least one frame, as the first one sets the animation's size. The GIF is started, given
// its frames in order and then finished; the first step that fails supplies the reason.
Outcome<Bytes> encode_wiggle(const view::Wiggle& wiggle, unsigned delay) {
  image::GifAnimation gif;
  const auto& first = wiggle.frames.front();
  if (auto started = gif.start(static_cast<std::uint32_t>(first.width), static_cast<std::uint32_t>(first.height),
                               wiggle.colours, delay);
      !started.ok()) {
    return started.error().reason;
  }
  for (const auto& frame : wiggle.frames) {
    if (auto added = gif.add_frame(frame.indices); !added.ok()) return added.error().reason;
  }
  auto bytes = gif.finish();
  if (!bytes.ok()) return bytes.error().reason;
  return std::move(bytes.value());
}

}  // namespace

// The kinds exclude each other on the command line, so the order of the tests matters only for
// arguments filled in another way. The anaglyph flag need not be read, being what remains when no
// other is set.
ViewKind view_kind(const ViewArguments& a) {
  if (a.wiggle) return ViewKind::wiggle;
  if (a.relief) return ViewKind::relief;
  if (a.side_by_side) return ViewKind::side_by_side;
  return ViewKind::anaglyph;
}

CLI::App* add_view_command(CLI::App& app, ViewArguments& a) {
  CLI::App* command =
      app.add_subcommand("view", "Show a stereogram's hidden surface to those who cannot free-view it");
  command->add_option("STEREO", a.input, "Stereogram: PNG, JPEG, WebP, TIFF, PNM or PCX; - is standard input")->required();
  command->add_option("-o,--output", a.output,
                      "The picture (PNG or PPM; a wiggle: GIF); - is standard output")
      ->required();
  auto* anaglyph = command->add_flag("--anaglyph", a.anaglyph,
                                     "Red (left eye) and cyan (right eye) for anaglyph glasses (the default)");
  auto* wiggle = command->add_flag("--wiggle", a.wiggle, "The two eyes' views in turn, as an animated GIF");
  auto* relief = command->add_flag("--relief", a.relief, "The depth as a relief lit from the upper left");
  auto* pair = command->add_flag("--side-by-side", a.side_by_side,
                                 "The two eyes' views beside each other, left | right, for a stereo viewer");
  const std::vector<CLI::Option*> kinds = {anaglyph, wiggle, relief, pair};
  for (auto* one : kinds) {
    for (auto* other : kinds) {
      // Every flag is set against the three others, and never against itself, which CLI11 rejects
      // as a construction error.
      if (one != other) one->excludes(other);
    }
  }
  command->add_flag("--cross-eyed", a.cross_eyed, "side-by-side: right | left, for crossed eyes");
  command->add_option("--gap", a.gap, "side-by-side: black pixels between the two views (default 0)")
      ->check(CLI::Range(0, 65535));
  command->add_flag("--colour,--color", a.colour, "anaglyph: the picture's colours instead of its greys");
  command->add_option("--delay", a.delay, "wiggle: hundredths of a second each view is shown")
      ->capture_default_str()
      ->check(CLI::Range(1u, 65535u));
  command->add_option("--relief-height", a.relief_height,
                      "relief: how many pixels the nearest depth stands out (default: a tenth of the larger side)")
      ->check(CLI::Range(0.0, 1.0e6));
  command->add_option("--tint", a.tint, "relief: the colour of a lit surface, RRGGBB (default ffffff, grey shades)");
  command->add_option("--format", a.format,
                      "Output format: png or ppm, gif for a wiggle (default: from the output's name, else png or gif)")
      ->check(CLI::IsMember({"png", "ppm", "gif"}));
  // --cross-eyed already orders the views of the output here, so the reading option about how the
  // picture was made goes by --made-cross-eyed.
  add_reading_options(*command, a.reading,
                      {.period = "Pattern width in pixels at the farthest depth (linked: the far separation, as "
                                 "alz make takes it; default: the picture's parameters, or estimated)",
                       .depth = "Pixels the period shrinks at the nearest depth (linked: sets the depth of field, "
                                "as alz make takes it; default: the picture's parameters, or estimated)",
                       .cross_eyed_flag = "--made-cross-eyed",
                       .cross_eyed = "The picture was made for crossed eyes (alz reveal --cross-eyed; default: the "
                                     "picture's parameters)",
                       .method = "How the picture was made: classic or linked (as alz make --method linked and "
                                 "pamstereogram make them; default: the picture's parameters, else classic)"});
  command->footer(
      "Examples:\n  alz view stereo.png -o anaglyph.png\n"
      "  shows stereo.png's hidden surface in red and cyan, for anaglyph glasses;\n"
      "  alz view stereo.png -o wiggle.gif --wiggle\n"
      "  shows it as the two eyes' views in turn.");
  return command;
}

int run_view(const ViewArguments& a, Streams io) {
  const Endpoint input = Endpoint::of(a.input), output = Endpoint::of(a.output);
  const std::string name = input.input_name();
  // For problems with the input or the work on it: the line names the input, and the caller picks
  // the status.
  auto say = [&](const std::string& reason) {
    io.err << "alz: " << name << ": " << reason << '\n';
    io.err.flush();
  };
  // For problems with the command line: no input name in front, and the usage status is returned
  // for the caller to pass on.
  auto usage = [&](const std::string& reason) {
    io.err << "alz: " << reason << '\n';
    io.err.flush();
    return kExitUsage;
  };

  const ViewKind kind = view_kind(a);
  const auto format = output_format(a, kind);
  if (!format) {
    return usage(kind == ViewKind::wiggle
                     ? "a wiggle is a GIF: name the output .gif, or give --format gif"
                     : "cannot write '" + a.output + "': name it .png or .ppm, or give --format png or ppm");
  }
  if (a.cross_eyed && kind != ViewKind::side_by_side) return usage("--cross-eyed applies to --side-by-side only");
  // An explicit --gap 0 equals the default and passes with any kind.
  if (a.gap != 0 && kind != ViewKind::side_by_side) return usage("--gap applies to --side-by-side only");
  if (a.colour && kind != ViewKind::anaglyph) return usage("--colour applies to the anaglyph only");
  // The height is optional, so giving it counts as use, even with the value 0.
  if ((a.relief_height || !a.tint.empty()) && kind != ViewKind::relief) {
    return usage("--relief-height and --tint apply to --relief only");
  }
  // White stands for an absent tint, so an empty result can only mean a word that parse_tint
  // refused.
  const auto tint = a.tint.empty() ? std::optional(image::Rgb{255, 255, 255}) : parse_tint(a.tint);
  if (!tint) return usage("--tint takes a colour as RRGGBB, not '" + a.tint + "'");
  if (const auto problem = a.reading.problem()) return usage(*problem);
  if (const auto refused = refuse_output(a.output)) {
    if (refused->usage) return usage(refused->reason);
    say(refused->reason);
    return kExitFailed;
  }
  // Compares the files' identities instead of the path strings, before anything is read or
  // written. An output without an identity skips the test, so two missing ones are not taken for a
  // match.
  if (const auto out = file_id(output); out && input_id(input) == out) {
    say("the output " + a.output + " is " + input_word(input));
    return kExitFailed;
  }

  auto bytes = read_input(input);
  if (!bytes.ok()) {
    say(bytes.reason());
    return kExitFailed;
  }
  auto read = read_annotated(bytes.value());
  // Lets go of the encoded file before the memory-heavy work; only the decoded picture and its
  // text are used from here on.
  bytes = Bytes{};
  if (!read.ok()) {
    say(read.reason());
    return kExitFailed;
  }
  const IndexedPicture& picture = read.value().picture;
  const PictureParameters own =
      picture_parameters(read.value().text, static_cast<int>(picture.width), static_cast<int>(picture.height));
  // Only a remark: the run goes on with the parameters that were kept.
  if (own.ignored) say(*own.ignored);
  const auto planned = plan_reading(a.reading.request(), own.parameters);
  // A plan that cannot be made counts as a usage error, although the input has been read by now;
  // the name is added by hand because usage leaves it out.
  if (!planned.ok()) return usage(name + ": " + planned.reason());
  const ReadingPlan& plan = planned.value();

  // The guide band is no part of the stereogram: the views are of the lines below it.
  const reveal::Picture whole{picture.indices, static_cast<int>(picture.width), static_cast<int>(picture.height)};
  const reveal::Picture stereo = below_guides(whole, plan.guides);
  const bool linked = plan.method == make_core::Method::linked;
  reveal::Result result;
  try {
    // On every core, as reveal by default: the result is the same for every count.
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    result = linked ? reveal::reveal_centred(stereo, plan.linked, threads)
                    : reveal::reveal(stereo, plan.classic, threads);
  } catch (const std::invalid_argument& e) {
    say(e.what());
    return kExitFailed;
  }
  if (!result.summary.stereogram) {
    // The search looks for two neighbours that differ. Reaching the end means there are none: 5 5
    // 5 is one colour, while 5 5 7 stops at the second 5.
    const bool one_colour =
        std::adjacent_find(stereo.pixels.begin(), stereo.pixels.end(), std::not_equal_to<>()) == stereo.pixels.end();
    say(std::string("not a stereogram: ") +
        (one_colour ? "a picture of one colour" : "its lines do not repeat as a stereogram's do"));
    return kExitFailed;
  }
  // The levels of a cross-eyed linked picture are those of its depth turned front to
  // back: its pairs are found by them, and its surface stands at the level of each
  // one's depth turned back (not depth - level: separations do not change evenly
  // with depth).
  const bool turned = linked && plan.linked_cross_eyed;
  // Both stay empty unless the picture is turned. They are declared out here because the surface
  // span and the drawing below still refer to them.
  std::vector<std::uint16_t> filled, depth_levels;
  if (turned) {
    // Gaps are filled before the levels are used as indices into the table below.
    filled = view::fill_unknown(result.levels, stereo.width, stereo.height);
    // Levels run from 0 to the depth inclusive, hence the extra entry: a depth of 20 needs 21.
    std::vector<std::uint16_t> back(static_cast<std::size_t>(result.summary.depth) + 1);
    for (std::size_t l = 0; l < back.size(); ++l) {
      // Each level goes to its 16-bit grey and from there to the depth turned back; true_levels
      // then finds the level for each of these, so level_of is indexed by the level as found.
      back[l] = linked::cross_eyed_depth(reveal::level_grey16(static_cast<std::uint16_t>(l), plan.linked));
    }
    const std::vector<std::uint16_t> level_of = reveal::true_levels(back, plan.linked);
    depth_levels.resize(filled.size());
    for (std::size_t i = 0; i < filled.size(); ++i) {
      // A level beyond the table falls to 0 instead of reading past its end.
      depth_levels[i] = filled[i] < level_of.size() ? level_of[filled[i]] : 0;
    }
  }
  // A view without a copy, over vectors that live until the function returns.
  const std::span<const std::uint16_t> surface = turned ? std::span<const std::uint16_t>(depth_levels)
                                                        : std::span<const std::uint16_t>(result.levels);

  // Starts out as a failure, so a path that assigned nothing would be reported and not written.
  Outcome<Bytes> encoded = std::string("nothing made");
  try {
    // Says where a pixel pair lies relative to its depth sample; it has to agree with the reveal
    // function used above, centred for the linked method and at the right end for the classic one.
    const auto place = linked ? reveal::PairPlace::centred : reveal::PairPlace::right_end;
    if (kind == ViewKind::relief) {
      view::ReliefOptions options;
      // Dividing by 10.0 keeps the fraction: a picture of 1285 by 720 gets 128.5.
      options.height = a.relief_height.value_or(std::max(stereo.width, stereo.height) / 10.0);
      options.tint = *tint;
      encoded = encode_rgb(view::relief(surface, stereo.width, stereo.height, result.summary.depth, options), *format);
    } else {
      const view::Views views =
          turned ? view::render_views(view::texture_of(stereo, filled, place, result.summary.period), surface,
                                      stereo.width, stereo.height)
                 : view::stereogram_views(stereo, result.levels, place, result.summary.period);
      switch (kind) {
        case ViewKind::anaglyph:
          encoded = encode_rgb(view::anaglyph(views, picture.colours, !a.colour), *format);
          break;
        case ViewKind::wiggle:
          encoded = encode_wiggle(view::wiggle(views, picture.colours), a.delay);
          break;
        case ViewKind::side_by_side: {
          // A copy, since the picture is read-only here and the table may gain a black.
          std::vector<image::Rgb> colours = picture.colours;
          std::uint16_t gap_index = 0;
          if (a.gap > 0) {
            // The gap is black: a black of the table, else one added to it.
            const auto black = std::find(colours.begin(), colours.end(), image::Rgb{0, 0, 0});
            // A full table is a problem only when it has no black of its own; one more entry would
            // also get an index too large for 16 bits.
            if (black == colours.end() && colours.size() >= image::kMaxColours) {
              say("no room for the gap's black in a table of 65536 colours");
              return kExitFailed;
            }
            // Taken before push_back, which can invalidate the iterator. With no black found, the
            // distance to the end is the index the new entry will get: 4 for a table of four
            // colours.
            gap_index = static_cast<std::uint16_t>(black - colours.begin());
            if (black == colours.end()) colours.push_back({0, 0, 0});
          }
          encoded = encode_indexed(std::move(colours), view::side_by_side(views, a.cross_eyed, a.gap, gap_index),
                                   *format);
          break;
        }
        // Drawn in the branch above; the case is listed so that the switch names every kind.
        case ViewKind::relief:
          break;
      }
    }
  } catch (const std::bad_alloc&) {
    // The handlers turn exceptions into a failed outcome, so drawing and encoding problems share
    // the one report below.
    encoded = std::string(make_core::kNotEnoughMemory);
  } catch (const std::invalid_argument& e) {
    encoded = std::string(e.what());
  }
  if (!encoded.ok()) {
    say(encoded.reason());
    return kExitFailed;
  }
  if (auto written = write_output(output, encoded.value(), io.out); !written.ok()) {
    say(written.reason());
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace alz
