// alz reveal: reading the picture and its parameters, choosing how to reveal it,
// the report, the comparison and the grey output.
#include "alz/reveal_command.h"


#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <thread>
#include <cstdio>
#include <functional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "alz/io.h"
#include "alz/pictures.h"
#include "alz/reading.h"
#include "image/png_writer.h"
#include "image/pnm_writer.h"
#include "linked/settings.h"
#include "reveal/ghosts.h"
#include "reveal/grey.h"


namespace alz {

namespace {

using Bytes = std::vector<std::uint8_t>;

/// "1 pixel", "2 pixels".
std::string count_of(long long n, const std::string& thing) {
  // Only exactly 1 takes the singular, so 0 gives "0 pixels". The plural is made by adding an s,
  // so `thing` must be a noun that allows it.
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// Takes a share of 1, not a percentage: 0.1234 gives "12.34 %". A share below 0.00005 is printed
// as "0.00 %" though it is not zero.
std::string percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %%", 100.0 * share);
  return text;
}

using Plan = ReadingPlan;

/// Reveals the picture by the plan's method; the reason when it cannot be.
Outcome<reveal::Result> reveal_by_method(const Plan& plan, const reveal::Picture& picture, int threads) {
  // Each method has its own decoder and its own settings in the plan. Both cases return from
  // inside, so the line after the switch is reached only by a value that is neither.
  switch (plan.method) {
    case make_core::Method::classic:
      try {
        // The decoder reports settings or a picture it cannot take by throwing
        // std::invalid_argument, which becomes a failed outcome here. Any other exception passes
        // on to the caller.
        return reveal::reveal(picture, plan.classic, threads);
      } catch (const std::invalid_argument& e) {
        // The text is copied into a string because what() points into the exception, which is gone
        // once the handler returns.
        return std::string(e.what());
      }
    case make_core::Method::linked:
      try {
        return reveal::reveal_centred(picture, plan.linked, threads);
      } catch (const std::invalid_argument& e) {
        return std::string(e.what());
      }
  }
  return std::string("an unknown method");
}

/// Why a revealed picture is not taken for a stereogram.
std::string not_a_stereogram(const reveal::Summary& summary, bool one_colour) {
  // This has to be asked first: a picture of one colour repeats at every period, so the period and
  // share found in it would explain nothing.
  if (one_colour) return "a picture of one colour";
  if (summary.period == 0) return "nothing repeats along its lines at any period";
  const std::string at = " at a period of " + count_of(summary.period, "pixel");
  // The test is for exactly zero, so that "only 0.00 % of its pixels" is not said when none
  // repeat.
  if (summary.decided_share == 0.0) return "no pixel repeats as a stereogram's do" + at;
  return "only " + percent(summary.decided_share) + " of its pixels repeat as a stereogram's do" + at;
}

// Six significant digits with trailing zeros dropped: 250.0 gives "250" and 1/3 gives "0.333333".
std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

/// The findings of a reveal, one a line.
std::vector<std::string> findings(const Plan& plan, const reveal::Summary& summary, std::int64_t undecided) {
  // The lines carry neither the "alz: NAME: " prefix nor a newline; the caller adds both. The
  // method's own lines come first, then those that both methods share.
  std::vector<std::string> lines;
  lines.push_back(std::string("method ") + (plan.method == make_core::Method::linked ? "linked" : "classic") + ", " +
                  origin_words(plan.method_origin));
  if (plan.method == make_core::Method::linked) {
    // The separation is a real number, so only exactly 1 is singular; 2.5 gives "2.5 pixels".
    lines.push_back("eye separation " + number_text(plan.linked.eye_px) + (plan.linked.eye_px == 1 ? " pixel, " : " pixels, ") +
                    origin_words(plan.eye_origin));
    lines.push_back("depth of field " + number_text(plan.linked.mu) + ", " + origin_words(plan.mu_origin));
    lines.push_back(std::to_string(plan.linked.oversample) + (plan.linked.oversample == 1 ? " sample" : " samples") +
                    " a pixel, " + origin_words(plan.oversample_origin));
    // Depth shortens the separation, so the nearest one is the period less the depth: a period of
    // 125 with a depth of 25 gives 125 to 100, levels 0 to 25.
    lines.push_back("separations " + count_of(summary.period, "pixel") + " (farthest) to " +
                    std::to_string(summary.period - summary.depth) + " (nearest): levels 0 to " +
                    std::to_string(summary.depth));
    // The linked method keeps its eyes and their origin in fields of their own; classic.inverted
    // and eyes_origin belong to the other branch.
    lines.push_back(std::string("eyes ") + (plan.linked_cross_eyed ? "crossed" : "parallel") + ", " +
                    origin_words(plan.linked_eyes_origin));
  } else {
    lines.push_back("period " + count_of(summary.period, "pixel") + ", " + origin_words(plan.period_origin));
    std::string depth_origin = origin_words(plan.depth_origin);
    // The plan holds the depth asked for, the summary the depth used. When they differ, both are
    // told: 40 asked for and 30 used gives "depth 30 pixels (levels 0 to 30)" followed by the
    // origin, "as 40, held below the period".
    if (plan.classic.depth && *plan.classic.depth != summary.depth) {
      // A depth given with an estimated period is held below that period.
      depth_origin = std::string(origin_words(plan.depth_origin)) + " as " + std::to_string(*plan.classic.depth) +
                     ", held below the period";
    }
    lines.push_back("depth " + count_of(summary.depth, "pixel") + " (levels 0 to " + std::to_string(summary.depth) +
                    "), " + depth_origin);
    lines.push_back(std::string("eyes ") + (plan.classic.inverted ? "crossed" : "parallel") + ", " +
                    origin_words(plan.eyes_origin));
  }
  lines.push_back(std::to_string(summary.levels_found) +
                  (summary.levels_found == 1 ? " distinct depth found" : " distinct depths found"));
  if (plan.guides > 0) lines.push_back("a guide band of " + count_of(plan.guides, "line") + " above it, left out");
  // The share comes from the summary, while the count of undecided pixels is passed in by the
  // caller, which counts them in the levels themselves.
  lines.push_back(percent(summary.decided_share) + " of the pixels decided, " + std::to_string(undecided) +
                  " undecided (black)");
  return lines;
}

/// The grey picture of the levels. Classic levels are evenly spaced greys, 8 bits
/// while the depth fits them, else 16; linked levels are the depths of their
/// separations (for a cross-eyed picture turned back), in 16 bits.
Outcome<Bytes> encode_depth(const Plan& plan, const std::vector<std::uint16_t>& levels, std::uint32_t width,
                            std::uint32_t height, int depth, bool pgm, unsigned threads) {
  const bool linked = plan.method == make_core::Method::linked;
  // A depth of 255 has the levels 0 to 255, the 256 values that 8 bits hold; a depth of 256 would
  // have 257, so it goes to 16 bits. Linked greys are 16-bit depths whatever the number of levels.
  const bool narrow = !linked && depth <= 255;
  std::vector<std::uint16_t> values(levels.size());
  if (linked) {
    // One entry for each level from 0 to depth, so that the conversion runs once a level and each
    // pixel costs only a lookup.
    std::vector<std::uint16_t> grey(static_cast<std::size_t>(depth) + 1);
    // A cross-eyed picture's levels are those of the depth turned front to back:
    // turned back, nearest stays white and undecided black.
    auto depth_of = [&](std::uint16_t level) -> std::uint16_t {
      const std::uint16_t grey16 = reveal::level_grey16(level, plan.linked);
      // An undecided pixel holds no depth, so it is kept out of the turning; turned like the
      // others it would leave black.
      return plan.linked_cross_eyed && level != reveal::kUnknown ? linked::cross_eyed_depth(grey16) : grey16;
    };
    for (std::size_t l = 0; l < grey.size(); ++l) grey[l] = depth_of(static_cast<std::uint16_t>(l));
    for (std::size_t i = 0; i < levels.size(); ++i) {
      // A level above `depth`, such as a kUnknown that lies beyond the table, is converted
      // directly instead of being read past the table's end.
      values[i] = levels[i] < grey.size() ? grey[levels[i]] : depth_of(levels[i]);
    }
  } else {
    // An 8-bit grey g stored from g x 257 comes back as g exactly.
    auto grey_of = [&](std::uint16_t level) {
      // Multiplying by 257 puts the same byte in both halves: 200 becomes 51400, which is 0xC8C8,
      // and 255 becomes 65535, the largest value that fits.
      return narrow ? static_cast<std::uint16_t>(reveal::grey8(level, depth) * 257u) : reveal::grey16(level, depth);
    };
    std::vector<std::uint16_t> grey(static_cast<std::size_t>(depth) + 1);
    for (std::size_t l = 0; l < grey.size(); ++l) grey[l] = grey_of(static_cast<std::uint16_t>(l));
    for (std::size_t i = 0; i < levels.size(); ++i) {
      values[i] = levels[i] < grey.size() ? grey[levels[i]] : grey_of(levels[i]);
    }
  }
  // This must follow the same test as the greys above: values scaled by 257 go with 8 bits, full
  // 16-bit greys with 16.
  const auto bits = narrow ? image::GreyDepth::bits8 : image::GreyDepth::bits16;
  const std::vector<image::TextEntry> text = {{"Software", software()}};
  // The function is called on the spot so that `bytes` is set once from either writer, which
  // therefore have to return the same type. Only the PNG writer is given the threads.
  auto bytes = [&] {
    if (pgm) return image::write_pgm(width, height, values, bits, text);
    image::WriteOptions options;
    options.text = text;
    options.threads = threads;
    return image::write_png_grey(width, height, values, bits, options);
  }();
  if (!bytes.ok()) return bytes.error().reason;
  return std::move(bytes.value());
}

/// The output format: --format, else the output's extension, else PNG.
std::optional<bool> output_is_pgm(const RevealArguments& a) {
  // The option's check admits only "png" and "pgm", so whatever is not "pgm" here is PNG. Being
  // asked first, the option wins over the name: "depth.png" with --format pgm is written as PGM.
  if (!a.format.empty()) return a.format == "pgm";
  // Standard output has no name to tell a format from, so it gets the default.
  if (Endpoint::of(a.output).standard()) return false;
  const auto format = format_of_path(a.output);
  if (!format) {
    const auto dot = a.output.rfind('.');
    const auto slash = a.output.rfind('/');
    // The dot must stand in the last part of the path: in "out.d/depth" the dot is at 3 and the
    // slash at 5, so the file has no extension and becomes PNG. With an extension that is not
    // known, nothing is returned and the caller refuses the name.
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (has_extension) return std::nullopt;
    return false;
  }
  if (*format == Format::png) return false;
  if (*format == Format::pgm) return true;
  // A format that is recognised but is not one of the two written here is refused like an unknown
  // extension.
  return std::nullopt;
}

}  // namespace

std::vector<std::string> comparison_lines(const std::string& name, const std::string& truth_name,
                                          const reveal::Agreement& a, const reveal::Ghosts& ghosts) {
  // Every line opens with this, so each can be told apart by picture when several reports are read
  // together. The lines have no newline; the caller adds it.
  const std::string start = "alz: " + name + ": ";
  return {
      start + "compared with " + truth_name + ": " + count_of(a.pixels, "pixel") + ": exact " + percent(a.exact) +
          ", within one step " + percent(a.within_one) + ", undecided " + percent(a.unknown),
      start + "PSNR " + (std::isinf(a.psnr) ? std::string("infinite (identical)") : number_text(a.psnr) + " dB") +
          ", SSIM " + number_text(a.ssim) + " (levels 0 to " + std::to_string(a.range) + ", undecided as 0)",
      start + "away from depth edges: " + count_of(a.away_pixels, "pixel") + ": exact " + percent(a.exact_away) +
          ", within one step " + percent(a.within_one_away),
      start + "echo pixels: " + std::to_string(a.echo_pixels) + " (" + percent(a.echo_away) +
          " of those away from depth edges)",
      start + "ghost repeats: " + count_of(ghosts.pixels, "pixel") + " (" + percent(ghosts.share) + ")",
  };
}

// The options keep references to the fields of `a`, which must therefore outlive the parsing of
// `app`. The returned command is owned by `app` and must not be deleted.
CLI::App* add_reveal_command(CLI::App& app, RevealArguments& a) {
  CLI::App* command = app.add_subcommand("reveal", "Recover the depth map hidden in a stereogram");
  command->add_option("STEREO", a.input, "Stereogram: PNG, JPEG, WebP, TIFF, PNM or PCX; - is standard input")->required();
  command->add_option("-o,--output", a.output, "The depth as a grey picture (PNG or PGM); - is standard output")
      ->required();
  // The options for method and geometry are added by a shared function; only their wording for
  // this command is given here. Their values land in a.reading, which run_reveal checks and turns
  // into a request.
  add_reading_options(*command, a.reading,
                      {.period = "Pattern width in pixels at the farthest depth (linked: the far separation, half "
                                 "the eyes' separation, as alz make takes it; default: the picture's parameters, "
                                 "or estimated)",
                       .depth = "Pixels the period shrinks at the nearest depth, below the period (linked: sets the "
                                "depth of field, as alz make takes it; default: the picture's parameters, or "
                                "estimated)",
                       .cross_eyed_flag = "--cross-eyed",
                       .cross_eyed = "The picture was made for crossed eyes (default: the picture's parameters)",
                       .method = "How the picture was made: classic (a period shrinking with depth) or linked "
                                 "(pixel pairs centred on their point, as alz make --method linked and "
                                 "pamstereogram make them; default: the picture's parameters, else classic)"});
  command->add_option("--compare", a.compare, "True depth map (PNG, JPEG, WebP, TIFF, PNM or PCX) to compare the result with");
  // output_is_pgm relies on this check: it compares with "pgm" only and takes any other text that
  // is not empty for PNG.
  command->add_option("--format", a.format, "Output format: png or pgm (default: from the output's name, else png)")
      ->check(CLI::IsMember({"png", "pgm"}));
  command->add_flag("-q,--quiet", a.quiet, "No findings (errors and the comparison are still printed)");
  // hardware_concurrency may return 0 when the number is not known, hence the lower bound of 1. It
  // is set before the option is added and stays in force unless -j is given.
  a.jobs = std::max(1u, std::thread::hardware_concurrency());
  command->add_option("-j,--jobs", a.jobs, "Threads that decode the picture's lines (default: the number of cores)")
      ->check(CLI::Range(1u, kMaxJobs));
  command->footer(
      "Example:\n  alz reveal stereo.png -o depth.png --compare depth-map.png\n"
      "  reads stereo.png's method and geometry from its parameters (or estimates them), writes the depth it\n"
      "  finds to depth.png and prints how well it matches the depth map the stereogram was made from.");
  return command;
}

// Mistakes that the arguments alone show are found before the picture is read, and the output is
// written last, so a failed reveal or comparison writes no picture. Conflicting or unusable
// options return kExitUsage; files and pictures that cannot be used return kExitFailed.
int run_reveal(const RevealArguments& a, Streams io) {
  const Endpoint input = Endpoint::of(a.input), output = Endpoint::of(a.output);
  // An Endpoint made without a name stands for "no comparison"; given() tells the two apart below.
  const Endpoint compare = a.compare.empty() ? Endpoint() : Endpoint::of(a.compare);
  const std::string name = input.input_name();
  auto say = [&](const std::string& who, const std::string& reason) {
    io.err << "alz: " << who << ": " << reason << '\n';
    io.err.flush();
  };

  // Settled before any work, since a reveal whose result cannot be written would be wasted. Past
  // the check the value is known to be set, which the later *pgm depends on.
  const std::optional<bool> pgm = output_is_pgm(a);
  if (!pgm) {
    io.err << "alz: cannot write the depth as '" << a.output << "': name it .png or .pgm, or give --format\n";
    return kExitUsage;
  }
  if (input.standard() && compare.standard()) {
    io.err << "alz: standard input can be read only once\n";
    return kExitUsage;
  }
  if (const auto problem = a.reading.problem()) {
    io.err << "alz: " << *problem << '\n';
    return kExitUsage;
  }
  // A refusal is either a mistake in the command line, told without the picture's name, or a
  // failure with the output, told with it; the exit status follows the same split.
  if (const auto refused = refuse_output(a.output)) {
    if (refused->usage) {
      io.err << "alz: " << refused->reason << '\n';
      return kExitUsage;
    }
    say(name, refused->reason);
    return kExitFailed;
  }
  // Identities are compared rather than names, as one file can be spelled in several ways. Writing
  // over the input or the true depth map would destroy it. When the output has no identity there
  // is nothing to compare and the test is passed over.
  if (const auto out = file_id(output)) {
    for (const Endpoint* other : {&input, &compare}) {
      if (other->given() && input_id(*other) == out) {
        say(name, "the output " + a.output + " is " +
                      (other->standard() ? "standard input" : other == &input ? "the input" : "the true depth map"));
        return kExitFailed;
      }
    }
  }

  auto bytes = read_input(input);
  if (!bytes.ok()) {
    say(name, bytes.reason());
    return kExitFailed;
  }
  auto read = read_annotated(bytes.value());
  // The decoded picture is all that is needed from here on, so the encoded bytes are dropped
  // instead of being held through the reveal.
  bytes = Bytes{};
  if (!read.ok()) {
    say(name, read.reason());
    return kExitFailed;
  }
  // This refers into `read`, which must stay alive and unchanged for as long as the picture is
  // used.
  const IndexedPicture& picture = read.value().picture;

  const PictureParameters own =
      picture_parameters(read.value().text, static_cast<int>(picture.width), static_cast<int>(picture.height));
  // Parameters that had to be ignored are only reported; the run goes on with the command line and
  // what can be estimated.
  if (own.ignored) say(name, *own.ignored);
  // The command line's request and the picture's own parameters are joined into one plan. A
  // failure here counts as a usage error, unlike a failure to read the picture.
  const auto planned = plan_reading(a.reading.request(), own.parameters);
  if (!planned.ok()) {
    say(name, planned.reason());
    return kExitUsage;
  }
  const Plan& plan = planned.value();

  std::optional<Bytes> truth_bytes;
  // The true depth map is read now but decoded after the reveal: a file that cannot be read ends
  // the run before the long work, while a classic map can only be decoded once the depth found is
  // known.
  if (compare.given()) {
    auto read_truth = read_input(compare);
    if (!read_truth.ok()) {
      say(compare.input_name(), read_truth.reason());
      return kExitFailed;
    }
    truth_bytes = std::move(read_truth.value());
  }

  // The guide band is no part of the stereogram: it is left out of all that follows.
  const reveal::Picture whole{picture.indices, static_cast<int>(picture.width), static_cast<int>(picture.height)};
  // From here on all sizes are those of the view. A picture of 600 lines with a guide band of 20
  // gives a depth picture of 580 lines.
  const reveal::Picture view = below_guides(whole, plan.guides);
  const auto width = static_cast<std::uint32_t>(view.width), height = static_cast<std::uint32_t>(view.height);
  auto revealed = reveal_by_method(plan, view, static_cast<int>(a.jobs));
  if (!revealed.ok()) {
    say(name, revealed.reason());
    return kExitFailed;
  }
  const reveal::Result& result = revealed.value();
  const reveal::Summary& summary = result.summary;
  if (!summary.stereogram) {
    // Searches for the first two neighbours that differ: 5 5 5 7 stops at 5 7. Finding none means
    // that all pixels are equal. It runs only for a picture already refused, to choose the reason.
    const bool one_colour =
        std::adjacent_find(view.pixels.begin(), view.pixels.end(), std::not_equal_to<>()) == view.pixels.end();
    say(name, "not a stereogram: " + not_a_stereogram(summary, one_colour));
    return kExitFailed;
  }
  const auto undecided = std::count(result.levels.begin(), result.levels.end(), reveal::kUnknown);
  if (!a.quiet) {
    for (const auto& line : findings(plan, summary, undecided)) say(name, line);
  }

  if (truth_bytes) {
    const std::string truth_name = compare.input_name();
    const bool linked = plan.method == make_core::Method::linked;
    // A classic map is read straight into the levels 0 to depth that the reveal uses, so with a
    // depth of 25 both sides run from 0 to 25. A linked map keeps the finer range up to
    // linked::kNearest and is turned into levels below.
    auto truth = read_depth(*truth_bytes, linked ? linked::kNearest : static_cast<unsigned>(summary.depth), true);
    truth_bytes.reset();
    if (!truth.ok()) {
      say(truth_name, truth.reason());
      return kExitFailed;
    }
    const Levels& levels = truth.value().levels;
    // The map must match the stereogram without its guide band, since the levels are compared
    // pixel by pixel; the message names the band when there is one, as the file itself is taller.
    if (levels.width() != width || levels.height() != height) {
      say(name, "the true depth map " + truth_name + " is " + std::to_string(levels.width()) + "x" +
                    std::to_string(levels.height()) + ", the stereogram " + std::to_string(width) + "x" +
                    std::to_string(height) +
                    (plan.guides > 0 ? " below its guide band of " + count_of(plan.guides, "line") : std::string()));
      return kExitFailed;
    }
    // Linked depths become the levels of their separations, as the maker rounds
    // them; a cross-eyed picture's are those of the depth turned front to back.
    std::vector<std::uint16_t> linked_truth;
    if (linked && plan.linked_cross_eyed) {
      // Turning changes the values in place, so it works on a copy and leaves the map as it was
      // read. It has to come before the rounding to levels, which takes depths and not levels.
      std::vector<std::uint16_t> turned(levels.wide().begin(), levels.wide().end());
      for (auto& v : turned) v = linked::cross_eyed_depth(v);
      linked_truth = reveal::true_levels(turned, plan.linked);
    } else if (linked) {
      linked_truth = reveal::true_levels(levels.wide(), plan.linked);
    }
    // The span owns nothing: it looks into linked_truth or the map's own levels, so both have to
    // stay unchanged until the ghosts have been counted.
    const std::span<const std::uint16_t> true_levels =
        linked ? std::span<const std::uint16_t>(linked_truth) : levels.wide();
    const auto agreement =
        reveal::compare(result.levels, true_levels, view.width, std::max(summary.period, 1), summary.depth);
    // Ghosts are looked for at the shifts the picture was made with: a crossed
    // picture's level l shrinks its period by depth - l.
    std::vector<std::uint16_t> crossed;
    // Only classic crossed pictures need this. With a depth of 25, level 0 shrinks the period by
    // 25 and level 25 by 0. Otherwise `crossed` stays empty and the true levels serve as they are.
    if (!linked && plan.classic.inverted) {
      crossed.resize(true_levels.size());
      for (std::size_t i = 0; i < crossed.size(); ++i) {
        // A level above the depth would give a negative number, which the cast to 16 bits would
        // wrap to a huge shift; it is held at 0.
        crossed[i] = static_cast<std::uint16_t>(std::max(0, summary.depth - true_levels[i]));
      }
    }
    // The levels must be paired with the place where the method puts its pixel pairs: centred on
    // the point for linked, at the right end for classic.
    const auto ghosts = reveal::ghost_repeats(
        view, crossed.empty() ? true_levels : std::span<const std::uint16_t>(crossed), std::max(summary.period, 1),
        linked ? reveal::PairPlace::centred : reveal::PairPlace::right_end);
    // Printed under --quiet too, since the comparison was asked for by an option of its own.
    for (const auto& line : comparison_lines(name, truth_name, agreement, ghosts)) io.err << line << '\n';
    io.err.flush();
  }

  // The whole picture is encoded in memory first, so a failure to encode comes before the output
  // is touched.
  auto encoded = encode_depth(plan, result.levels, width, height, summary.depth, *pgm, a.jobs);
  if (!encoded.ok()) {
    say(name, encoded.reason());
    return kExitFailed;
  }
  // The report goes to io.err and only the picture to io.out, so "-o -" can be piped without text
  // mixed into the image.
  if (auto written = write_output(output, encoded.value(), io.out); !written.ok()) {
    say(name, written.reason());
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace alz
