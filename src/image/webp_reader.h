// The WebP reader over bytes, through libwebp: lossy and lossless, with or without
// alpha.
#pragma once

#include <cstdint>
#include <span>

#include "image/picture.h"
#include "image/result.h"

namespace image {

/// Decodes a still WebP picture into its depth view (8-bit samples, alpha composited
/// over black as for every reader). An animated WebP is unsupported; truncated or
/// corrupt data and a size of 0 or above the limits give an error, the size checked
/// from the headers before any pixel memory is taken. Metadata stays empty.
Result<DepthMap> read_webp_depth(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

/// Decodes a still WebP picture into its colour view; errors as for the depth view.
Result<ColourPicture> read_webp_colour(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

}  // namespace image
