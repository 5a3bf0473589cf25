// Reading depth maps and colour pictures of every kind, and writing indexed pictures.
#include "alz/pictures.h"

#include <algorithm>
#include <cmath>

#include "image/decode.h"
#include "image/format.h"
#include "image/png_writer.h"
#include "image/pnm_writer.h"
#include "make/pcx.h"

namespace alz {

namespace {

// Words the refusal for bytes whose format is unknown, so the readers can answer before they try
// any decoder.
std::string not_a_picture(std::span<const std::uint8_t> bytes) { return image::unread_format_reason(bytes); }

}  // namespace

// The content picks the path: the colour indices of a PCX go through depth_of, while other formats
// are decoded to a map of values and go through depth_from_values. Both get the same top and wide,
// so the caller receives one kind of result.
Outcome<DepthInput> read_depth(std::span<const std::uint8_t> bytes, unsigned top, bool wide) {
  const image::Format format = image::detect_format(bytes);
  if (format == image::Format::unknown) return not_a_picture(bytes);
  if (format == image::Format::pcx) {
    auto decoded = make_core::read_pcx(bytes);
    if (!decoded.ok()) return decoded.reason();
    return make_core::depth_of(decoded.value(), top, wide);
  }
  auto map = image::read_depth(bytes);
  if (!map.ok()) return map.error().reason;
  // The values are moved, not copied, to keep one depth buffer in memory; map must not be read for
  // them afterwards.
  return make_core::depth_from_values(map->width, map->height, std::move(map->values), top, wide);
}

// Does the colour decoding for read_indexed and read_pattern as well, so a change in how a format
// is read here reaches all three.
Outcome<AnnotatedPicture> read_annotated(std::span<const std::uint8_t> bytes) {
  const image::Format format = image::detect_format(bytes);
  if (format == image::Format::unknown) return not_a_picture(bytes);
  if (format == image::Format::pcx) {
    auto decoded = make_core::read_pcx(bytes);
    if (!decoded.ok()) return decoded.reason();
    // The empty braces are the text list, which stays empty for a PCX.
    return AnnotatedPicture{make_core::indexed_of(decoded.value()), {}};
  }
  auto colour = image::read_colour(bytes);
  if (!colour.ok()) return colour.error().reason;
  IndexedPicture picture;
  picture.width = colour->width;
  picture.height = colour->height;
  picture.colours = std::move(colour->colours);
  picture.indices = std::move(colour->indices);
  return AnnotatedPicture{std::move(picture), std::move(colour->metadata.text)};
}

Outcome<IndexedPicture> read_indexed(std::span<const std::uint8_t> bytes) {
  auto read = read_annotated(bytes);
  if (!read.ok()) return read.reason();
  // A member of a larger object is not moved by a plain return, so std::move is needed to avoid
  // copying the pixels.
  return std::move(read.value().picture);
}

Outcome<make_core::Pattern> read_pattern(std::span<const std::uint8_t> bytes) {
  auto read = read_indexed(bytes);
  if (!read.ok()) return read.reason();
  make_core::Pattern pattern{std::move(read.value()), std::nullopt};
  // read_indexed does not say which format it met, so the bytes are examined again. For other
  // formats screen stays unset.
  if (image::detect_format(bytes) == image::Format::pcx) pattern.screen = make_core::classic_screen(bytes);
  return pattern;
}

// Matches lower case exactly, so "PNG" gives nothing here; format_of_path lowers its extension
// before it asks.
std::optional<Format> format_named(const std::string& word) {
  if (word == "png") return Format::png;
  if (word == "pcx") return Format::pcx;
  if (word == "pgm") return Format::pgm;
  if (word == "ppm") return Format::ppm;
  return std::nullopt;
}

std::optional<Format> format_of_path(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: in "out.d/map" the dot is at 3 and the
  // slash at 5, so the name has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  std::string ext = path.substr(dot + 1);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Handled here and not in format_named, so "pnm" works as an extension but not as a format word.
  if (ext == "pnm") return Format::ppm;
  return format_named(ext);
}

const char* extension_of(Format format) {
  switch (format) {
    case Format::png: return "png";
    case Format::pcx: return "pcx";
    case Format::pgm: return "pgm";
    case Format::ppm: return "ppm";
  }
  return "png";
}

// Each case turns its own writer's error into a plain reason. Only PNG uses dpi and threads, and
// PCX uses nothing from extras.
Outcome<std::vector<std::uint8_t>> encode(const IndexedPicture& picture, Format format, const PngExtras& extras) {
  switch (format) {
    case Format::png: {
      image::WriteOptions options;
      options.text = extras.text;
      options.dpi = extras.dpi;
      options.threads = extras.threads;
      auto bytes = image::write_png_colour(picture.width, picture.height, picture.indices, picture.colours, options);
      if (!bytes.ok()) return bytes.error().reason;
      return std::move(bytes.value());
    }
    case Format::ppm: {
      auto bytes = image::write_ppm(picture.width, picture.height, picture.indices, picture.colours, extras.text);
      if (!bytes.ok()) return bytes.error().reason;
      return std::move(bytes.value());
    }
    case Format::pgm: {
      // Each colour's luma, rounded to 8 bits.
      std::vector<std::uint8_t> grey_of(picture.colours.size());
      for (std::size_t i = 0; i < grey_of.size(); ++i) {
        const auto& c = picture.colours[i];
        // The weights add up to 1, so components up to 255 give a luma that fits a byte: pure red
        // gives 76.245, stored as 76, and white gives 255.
        const double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
        grey_of[i] = static_cast<std::uint8_t>(std::lround(luma));
      }
      // Checking the largest index covers them all before they are used to look up grey_of. The
      // empty test must come first, since max_element then returns end(), which cannot be
      // dereferenced.
      if (!picture.indices.empty() &&
          *std::max_element(picture.indices.begin(), picture.indices.end()) >= grey_of.size()) {
        return std::string("a colour index past the colour table");
      }
      auto bytes = image::write_pgm_indexed(picture.width, picture.height, picture.indices, grey_of, extras.text);
      if (!bytes.ok()) return bytes.error().reason;
      return std::move(bytes.value());
    }
    case Format::pcx: {
      auto bytes = make_core::encode_pcx(picture);
      if (const auto* error = std::get_if<make_core::PcxWriteError>(&bytes)) return error->describe();
      return std::move(std::get<std::vector<std::uint8_t>>(bytes));
    }
  }
  return std::string("unknown output format");
}

}  // namespace alz
