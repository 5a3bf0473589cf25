// The PNG writer into a byte vector, through libpng. The same input always gives
// the same bytes: no time chunk, fixed compression settings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image/picture.h"
#include "image/result.h"

namespace image {

struct WriteOptions {
  /// Written before the image data, in this order: as tEXt, or as uncompressed
  /// iTXt when the value holds bytes above 127 (it is then taken as UTF-8). Keys
  /// are 1 to 79 printable Latin-1 characters without leading, trailing or double
  /// spaces; values hold no NUL byte.
  std::vector<TextEntry> text{};
  /// When set, a pHYs chunk of round(dpi / 0.0254) pixels per metre on both axes.
  std::optional<double> dpi{};
  /// Threads that compress the image data (0 counts as 1). The image data goes in
  /// fixed blocks of rows, each deflated on its own, so the bytes are the same for
  /// every thread count.
  unsigned threads = 1;
};

enum class GreyDepth { bits8 = 8, bits16 = 16 };

/// A colour picture of indices into a table. Up to 256 colours: a palette PNG whose
/// palette is the table in its order, at the smallest bit depth that holds every
/// index (1 bit for 2 colours, 2 for 4, 4 for 16, else 8); more colours: 8-bit RGB.
/// Errors: an empty picture, a width above 2^20 or an index count that is not
/// width x height, an index past the table, a bad text key or value, a bad dpi.
Result<std::vector<std::uint8_t>> write_png_colour(std::uint32_t width, std::uint32_t height,
                                                   std::span<const std::uint16_t> indices,
                                                   std::span<const Rgb> colours, const WriteOptions& options = {});

/// A grey PNG of depth values (0..65535, 65535 white). 16 bits keep them as they
/// are; 8 bits store round(v x 255 / 65535). Errors as for the colour writer.
Result<std::vector<std::uint8_t>> write_png_grey(std::uint32_t width, std::uint32_t height,
                                                 std::span<const std::uint16_t> values, GreyDepth depth,
                                                 const WriteOptions& options = {});

}  // namespace image
