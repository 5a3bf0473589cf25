// The two decoded views of a picture and what travels with them. Both are compact:
// one uint16 per pixel, so that a decoded picture costs 2 bytes per pixel plus, for
// the colour view, a table of at most 65,536 colours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "make/pixels.h"

namespace image {

/// Pictures above this many pixels are refused before anything is allocated.
constexpr std::uint64_t kMaxPixels = make_core::kMaxPixels;
/// Pictures wider than this are refused too: one row of samples is held while
/// decoding, and this keeps it at most 8 MB.
constexpr std::uint32_t kMaxWidth = std::uint32_t{1} << 20;
/// The colour view's table never holds more entries than this.
constexpr std::size_t kMaxColours = 65536;

/// A colour of 8 bits a channel (the make core's, which the page also links).
using Rgb = make_core::Rgb;

/// One text chunk, key and value as stored (tEXt and zTXt values are Latin-1,
/// iTXt values UTF-8).
struct TextEntry {
  std::string key;
  std::string value;
  friend bool operator==(const TextEntry&, const TextEntry&) = default;
};

struct PixelDensity {
  std::uint32_t x_per_metre = 0;
  std::uint32_t y_per_metre = 0;
  friend bool operator==(const PixelDensity&, const PixelDensity&) = default;
};

/// What a PNG says beside its pixels; PNM pictures have none of it.
struct Metadata {
  std::vector<TextEntry> text{};          // in file order, before and after the image data
  std::optional<PixelDensity> density{};  // only when the file gives it in pixels per metre
};

/// The depth view: 0 = farthest, 65535 = nearest, row-major.
///
/// Grey is the depth; colour becomes its luma, 0.299 R + 0.587 G + 0.114 B (Rec. 601
/// weights on the stored values, no gamma conversion), so a grey RGB pixel keeps its
/// grey value. A sample v of an input whose samples run to maxval becomes
/// round(v x 65535 / maxval): 16-bit inputs keep every bit, lower depths land exactly
/// on 0 and 65535. Transparency is composited over black: value x alpha / maxval, so
/// a fully transparent pixel is farthest.
struct DepthMap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint16_t> values;
  std::uint32_t input_maxval = 0;  // the input's largest sample value: 1, 3, 15, 255, 1000, 65535...
                                   // (255 for a palette, whose colours are 8-bit)
  std::uint32_t input_bits = 0;    // bits that hold such a sample: 1 to 16
  std::uint32_t levels = 0;        // distinct values present in `values`
  Metadata metadata;
};

/// The colour view: a table of 8-bit RGB colours and one index per pixel into it.
///
/// A palette PNG keeps its palette as the table, in file order and with its unused
/// entries; any other input numbers its distinct colours in order of first
/// appearance in raster order (left to right, top to bottom), interlaced or not.
/// Grey g becomes (g, g, g); deeper samples are rounded to 8 bits, round(v x 255 /
/// maxval); transparency is composited over black.
/// An input with more than 65,536 distinct colours is reduced: every channel drops
/// low bits (7, then 6, then 5 bits per channel, which always fits) until the
/// colours fit, and each reduced colour is stretched back over 0..255.
struct ColourPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Rgb> colours;
  std::vector<std::uint16_t> indices;
  std::uint32_t channel_bits = 8;  // 8: colours exact; 7, 6 or 5 after a reduction
  Metadata metadata;
};

/// Limits a reader applies before it allocates.
struct ReadLimits {
  std::uint64_t max_pixels = kMaxPixels;
  std::uint32_t max_width = kMaxWidth;
};

}  // namespace image
