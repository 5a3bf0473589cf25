// The page's stereogram maker: one call from depth input and settings to a picture
// of colour indices and its colour table, over the engine. The page hands it PCX
// files as bytes (decoded by the engine's codec) and every other picture as RGBA
// pixels that the browser has decoded.
//
// A PCX picture is read at its own size, its colour index i giving level
// round(i x D / 15). For a 640 x 480 depth picture with D = 15 the run is
// `alzura`'s own (the picture decoded as it decodes it, a pattern store of 480
// rows, the pass over the picture in place, the header and palette of the file it
// writes), so the result is its output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/pcx/header.h"

namespace web {

// Pictures past these are refused before anything is allocated, so that a huge
// file cannot exhaust the page's memory.
constexpr std::uint32_t kMaxSide = 8192;
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 24;
constexpr std::uint32_t kMaxColours = 65536;
// PCX rows hold at most this many pixels (984 bytes a plane line).
constexpr std::uint32_t kMaxPcxWidth = 7872;

/// A picture as the page gives it: PCX file bytes, or width x height RGBA pixels.
struct Input {
  bool pcx = false;
  std::span<const std::uint8_t> bytes;   // the file (pcx) or 4 bytes a pixel
  std::uint32_t width = 0;               // RGBA only
  std::uint32_t height = 0;
};

struct Request {
  Input depth;
  std::optional<Input> pattern;
  int period = 125;       // the pattern width at the farthest level
  int depth_levels = 25;  // D: the period shrinks by up to D pixels; levels 0..D
  bool cross_eyed = false;
  std::uint32_t seed = 1;
  bool grey = false;      // 16 greys instead of the 16 standard VGA colours
  bool guides = false;    // a band with two convergence dots above the picture
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

struct Result {
  std::uint32_t width = 0;
  std::uint32_t height = 0;             // band included
  std::uint32_t band = 0;               // rows of the guides band at the top
  std::vector<std::uint16_t> indices;   // row-major
  std::vector<Rgb> colours;             // the colour table
  std::vector<std::uint16_t> before;    // the depth picture's indices into `before_colours`
  std::vector<Rgb> before_colours;
  bool classic = false;                 // `header` is a PCX file's, written as given
  engine::pcx::Header header;
};

/// The guides band: 3 x the dot size high, two dots of that diameter centred on
/// it at (width - period) / 2 and (width + period) / 2, the dot size being
/// period / 16 kept within 4 to 24 pixels; the band in the lightest colour of the
/// picture, the dots in the darkest.
std::uint32_t guide_dot_size(int period);
std::uint32_t guide_band_height(int period);

/// Makes the stereogram; on failure returns false with a message for the page.
bool make(const Request& request, Result& result, std::string& error);

/// The result as a PCX file (16 colours or fewer, at most 7872 pixels wide).
bool encode_pcx(const Result& result, std::vector<std::uint8_t>& file, std::string& error);

/// The rows of a picture `height` rows high in the order the pass makes them.
std::vector<std::int32_t> line_order(int height);

}  // namespace web
