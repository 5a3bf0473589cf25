// Dispatch on the detected format.
#include "image/decode.h"

#include "image/jpeg_reader.h"
#include "image/png_reader.h"
#include "image/pnm_reader.h"
#include "image/tiff_reader.h"
#include "image/webp_reader.h"

namespace image {

// Picks a reader from the leading bytes by way of detect_format, hands it the whole input with the
// caller's limits, and returns its result unchanged. Depth and colour have a switch each over the
// same formats, so a new format needs a case in both. PCX is recognised but refused with its own
// problem, while unknown data leaves the switch and ends in unknown_format.
Result<DepthMap> read_depth(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  switch (detect_format(bytes)) {
    case Format::png: return read_png_depth(bytes, limits);
    case Format::pnm: return read_pnm_depth(bytes, limits);
    case Format::jpeg: return read_jpeg_depth(bytes, limits);
    case Format::webp: return read_webp_depth(bytes, limits);
    case Format::tiff: return read_tiff_depth(bytes, limits);
    case Format::pcx: return error_of(Problem::not_handled);
    case Format::unknown: break;
  }
  return error_of(Problem::unknown_format);
}

Result<ColourPicture> read_colour(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  switch (detect_format(bytes)) {
    case Format::png: return read_png_colour(bytes, limits);
    case Format::pnm: return read_pnm_colour(bytes, limits);
    case Format::jpeg: return read_jpeg_colour(bytes, limits);
    case Format::webp: return read_webp_colour(bytes, limits);
    case Format::tiff: return read_tiff_colour(bytes, limits);
    case Format::pcx: return error_of(Problem::not_handled);
    case Format::unknown: break;
  }
  return error_of(Problem::unknown_format);
}

}  // namespace image
