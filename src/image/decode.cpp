// Dispatch on the detected format.
#include "image/decode.h"

#include "image/png_reader.h"
#include "image/pnm_reader.h"

namespace image {

Result<DepthMap> read_depth(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  switch (detect_format(bytes)) {
    case Format::png: return read_png_depth(bytes, limits);
    case Format::pnm: return read_pnm_depth(bytes, limits);
    case Format::pcx: return error_of(Problem::not_handled);
    case Format::unknown: break;
  }
  return error_of(Problem::unknown_format);
}

Result<ColourPicture> read_colour(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  switch (detect_format(bytes)) {
    case Format::png: return read_png_colour(bytes, limits);
    case Format::pnm: return read_pnm_colour(bytes, limits);
    case Format::pcx: return error_of(Problem::not_handled);
    case Format::unknown: break;
  }
  return error_of(Problem::unknown_format);
}

}  // namespace image
