// Format conversion and the fit into the classic depth picture.
#include "alz/convert.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>

#include "alz/io.h"
#include "alz/make.h"
#include "image/decode.h"
#include "image/format.h"

namespace alz {

namespace {

// Turns one picture file into another, either by decoding and encoding it again in a chosen format
// or by fitting any depth map into a 640x480 PCX of 16 levels. The fit works out weighted source
// positions for each axis once, resamples the rows, then the columns, centres the result on a
// black canvas and only then cuts the depths to 16 levels. The command settles the output name,
// format and place before it reads any input, and writes only once the conversion has succeeded.
constexpr std::uint32_t kClassicWidth = 640;
constexpr std::uint32_t kClassicHeight = 480;

struct Tap {
  std::uint32_t index;
  double weight;
};

/// For each of `to` output positions, the source positions of a `from`-long axis
/// and their weights: the average over the covered area when the axis shrinks,
/// linear interpolation between the two nearest centres when it grows.
std::vector<std::vector<Tap>> axis_taps(std::uint32_t from, std::uint32_t to) {
  // The weights of one output position add up to 1, apart from rounding, so a flat area keeps its
  // depth.
  std::vector<std::vector<Tap>> taps(to);
  const double ratio = static_cast<double>(from) / to;
  for (std::uint32_t i = 0; i < to; ++i) {
    if (to <= from) {
      const double start = i * ratio, end = (i + 1) * ratio;
      // Shrinking 3 to 2 gives a ratio of 1.5: output 0 covers 0 to 1.5 and takes source 0 with
      // weight 2/3 and source 1 with 1/3. The test against `from` keeps the index inside the axis
      // should `end` round up past it.
      for (auto s = static_cast<std::uint32_t>(start); s < from && s < end; ++s) {
        const double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
        if (covered > 0) taps[i].push_back({s, covered / ratio});
      }
    } else {
      // Pixel centres lie at half positions, hence the two halves. Growing 2 to 4 puts output 1 at
      // 1.5 * 0.5 - 0.5 = 0.25, so it takes 0.75 of source 0 and 0.25 of source 1. Output 0 would
      // fall at -0.25 and is clamped to the edge pixel.
      const double centre = std::clamp((i + 0.5) * ratio - 0.5, 0.0, static_cast<double>(from - 1));
      const auto low = static_cast<std::uint32_t>(centre);
      const double t = centre - low;
      taps[i].push_back({low, 1.0 - t});
      if (t > 0 && low + 1 < from) taps[i].push_back({low + 1, t});
    }
  }
  return taps;
}

}  // namespace

Outcome<std::vector<std::uint8_t>> convert_picture(std::span<const std::uint8_t> bytes, Format format) {
  auto picture = read_indexed(bytes);
  if (!picture.ok()) return picture.reason();
  return encode(picture.value(), format, {});
}

Outcome<std::vector<std::uint16_t>> fit_for_alzura(std::span<const std::uint8_t> bytes) {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint16_t> values;
  // The kind is told from the bytes, not from a name. A PCX gives its depth by palette index
  // rather than by colour, so its indices are mapped one by one; both branches leave `values` on
  // the same scale, up to 65535.
  if (image::detect_format(bytes) == image::Format::pcx) {
    auto picture = read_indexed(bytes);
    if (!picture.ok()) return picture.reason();
    width = picture.value().width;
    height = picture.value().height;
    values = std::move(picture.value().indices);
    for (auto& v : values) v = pcx_index_depth(v);
  } else {
    auto map = image::read_depth(bytes);
    if (!map.ok()) {
      if (map.error().problem == image::Problem::unknown_format) return image::unread_format_reason(bytes);
      return map.error().reason;
    }
    width = map->width;
    height = map->height;
    values = std::move(map->values);
  }
  // The smaller ratio keeps the proportions and fits both sides: 1920x1080 gives min(0.333,
  // 0.444), so 640x360.
  const double scale = std::min(static_cast<double>(kClassicWidth) / width, static_cast<double>(kClassicHeight) / height);
  // The lower bound matters for very long pictures: 10000x1 scales its height to 0.064, which
  // rounds to 0 and is raised to 1.
  const auto fitted_width = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(width * scale)), 1, kClassicWidth);
  const auto fitted_height =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(height * scale)), 1, kClassicHeight);
  const auto across = axis_taps(width, fitted_width);
  const auto down = axis_taps(height, fitted_height);

  // Across each source row first, then down the columns.
  std::vector<float> rows(std::size_t{fitted_width} * height);
  // This pass changes only the width, so `rows` still has the source height. It holds fractions,
  // which leaves the rounding to whole depths to the second pass.
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint16_t* in = values.data() + std::size_t{y} * width;
    float* out = rows.data() + std::size_t{y} * fitted_width;
    for (std::uint32_t x = 0; x < fitted_width; ++x) {
      double sum = 0;
      for (const Tap& tap : across[x]) sum += tap.weight * in[tap.index];
      out[x] = static_cast<float>(sum);
    }
  }
  values = {};
  // Whatever the picture does not cover stays 0, the farthest depth. A 640x360 fit gets 60 such
  // rows above and 60 below.
  std::vector<std::uint16_t> fitted(std::size_t{kClassicWidth} * kClassicHeight, 0);
  const std::uint32_t left = (kClassicWidth - fitted_width) / 2;
  const std::uint32_t top = (kClassicHeight - fitted_height) / 2;
  for (std::uint32_t y = 0; y < fitted_height; ++y) {
    for (std::uint32_t x = 0; x < fitted_width; ++x) {
      double sum = 0;
      for (const Tap& tap : down[y]) sum += tap.weight * rows[std::size_t{tap.index} * fitted_width + x];
      // Weights carry rounding errors, so the sum is clamped before the cast, which would
      // otherwise wrap a value just above 65535 round to near 0.
      fitted[std::size_t{top + y} * kClassicWidth + left + x] =
          static_cast<std::uint16_t>(std::clamp(std::lround(sum), 0L, 65535L));
    }
  }
  return fitted;
}

Outcome<std::vector<std::uint8_t>> convert_for_alzura(std::span<const std::uint8_t> bytes) {
  auto fitted = fit_for_alzura(bytes);
  if (!fitted.ok()) return fitted.reason();
  IndexedPicture picture;
  picture.width = kClassicWidth;
  picture.height = kClassicHeight;
  picture.colours = make_core::random_colours(true);
  picture.indices = std::move(fitted.value());
  // The levels are cut after resampling, so the averages are taken at full depth precision.
  for (auto& v : picture.indices) v = static_cast<std::uint16_t>(make_core::scaled(v, 65535, 15));
  return encode(picture, Format::pcx, {});
}

// The options are bound to the fields of `a` by reference and filled during parsing, so `a` must
// outlive the parse.
CLI::App* add_convert_command(CLI::App& app, ConvertArguments& a) {
  CLI::App* convert = app.add_subcommand("convert", "Convert a picture between PNG, PNM and PCX");
  convert->add_option("IN", a.input, "Input picture; - is standard input")->required();
  convert->add_option("OUT", a.output, "Output picture; - is standard output")->required();
  convert->add_flag("--for-alzura", a.for_alzura,
                    "Make the 640x480 16-level PCX depth picture that alzura reads, from any depth map");
  convert->add_option("--format", a.format, "Output format: png, pcx, pgm or ppm (default: from OUT's name)")
      ->check(CLI::IsMember({"png", "pcx", "pgm", "ppm"}));
  convert->footer(
      "Examples:\n"
      "  alz convert stereo.pcx stereo.png\n"
      "  alz convert --for-alzura depth.png depth.pcx\n");
  return convert;
}

int run_convert(const ConvertArguments& a, Streams io) {
  const Endpoint input = Endpoint::of(a.input), output = Endpoint::of(a.output);
  std::optional<Format> format = format_named(a.format);
  if (auto checked = check_output(output); !checked.ok()) {
    io.err << kProgram << ": " << checked.reason() << '\n';
    return kExitUsage;
  }
  if (a.for_alzura) {
    // The classic depth picture is a PCX file whatever it is called; a name or a
    // --format that says another format would give a file that lies about itself.
    const std::optional<Format> named = format_of_path(output.output_name());
    if ((format && *format != Format::pcx) || (named && *named != Format::pcx)) {
      io.err << kProgram << ": --for-alzura writes a PCX file: name the output .pcx (or with no extension), not '"
             << output.output_name() << "'" << (format && *format != Format::pcx ? ", and give no other --format" : "")
             << '\n';
      return kExitUsage;
    }
  }
  // With --for-alzura the format may stay unset, as that path always encodes PCX. On the other
  // path it is certain to be set from here on, which the dereference below relies on.
  if (!a.for_alzura && !format) format = format_of_path(output.output_name());
  if (!a.for_alzura && !format) {
    io.err << kProgram << ": cannot tell the output format from '" << output.output_name()
           << "': name it .png, .pcx, .pgm or .ppm, or give --format\n";
    return kExitUsage;
  }
  const std::string name = input.input_name();
  if (auto placed = check_output_place(output); !placed.ok()) {
    io.err << kProgram << ": " << placed.reason() << '\n';
    return kExitFailed;
  }
  auto in = input_id(input), out = file_id(output);
  // The two ends are compared by identity, not by the spelling of their names, and before anything
  // is written. When either identity is unknown the check is passed over.
  if (in && out && *in == *out) {
    io.err << kProgram << ": " << name << ": the output " << output.output_name() << " is " << input_word(input)
           << '\n';
    return kExitFailed;
  }
  auto bytes = read_input(input);
  if (!bytes.ok()) {
    io.err << kProgram << ": " << name << ": " << bytes.reason() << '\n';
    return kExitFailed;
  }
  auto converted = a.for_alzura ? convert_for_alzura(bytes.value()) : convert_picture(bytes.value(), *format);
  if (!converted.ok()) {
    io.err << kProgram << ": " << name << ": " << converted.reason() << '\n';
    return kExitFailed;
  }
  if (auto written = write_output(output, converted.value(), io.out); !written.ok()) {
    io.err << kProgram << ": " << name << ": " << written.reason() << '\n';
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace alz
