// The TIFF reader over bytes, through libtiff: the first picture of the file, grey,
// palette or RGB of 1 to 16 bits, with or without alpha, in strips or tiles, and
// what else libtiff can turn into 8-bit RGBA (CMYK, YCbCr, Lab, ...).
#pragma once

#include <cstdint>
#include <span>

#include "image/picture.h"
#include "image/result.h"

namespace image {

/// Decodes the first picture of a TIFF into its depth view. Unsigned samples of 1,
/// 2, 4, 8 or 16 bits in grey (black or white as 0), palette or RGB are taken as
/// stored, so 16-bit samples keep every bit; an extra sample of unassociated alpha
/// is composited over black as for every reader, associated (premultiplied) alpha
/// already is. Other kinds go through libtiff's RGBA conversion, 8 bits a channel.
/// Truncated or corrupt data, a size of 0 or above the limits (checked before any
/// pixel memory is taken) and kinds libtiff cannot convert give an error; libtiff's
/// messages become the reason and are never printed. Metadata stays empty.
Result<DepthMap> read_tiff_depth(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

/// Decodes the first picture of a TIFF into its colour view; errors as for the
/// depth view.
Result<ColourPicture> read_tiff_colour(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

}  // namespace image
