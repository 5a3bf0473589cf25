// The PNG reader over bytes, through libpng: every colour type and bit depth,
// interlaced or not, decoded row by row into one of the two views.
#pragma once

#include <cstdint>
#include <span>

#include "image/picture.h"
#include "image/result.h"

namespace image {

/// Decodes a PNG into its depth view, with its text chunks (compressed ones that
/// inflate past 8 MB are left out) and pixel density.
/// Truncated or corrupt data, a size of 0 or above the limits and a palette index
/// past the palette give an error; nothing is allocated for the pixels before the
/// size has passed the limits.
Result<DepthMap> read_png_depth(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

/// Decodes a PNG into its colour view, with its text chunks and pixel density;
/// errors as for the depth view.
Result<ColourPicture> read_png_colour(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

}  // namespace image
