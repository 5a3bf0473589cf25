// Reading a picture of any supported kind, chosen by its content.
#pragma once

#include <cstdint>
#include <span>

#include "image/format.h"
#include "image/picture.h"
#include "image/result.h"

namespace image {

/// The depth view of a PNG, JPEG, WebP, TIFF or PNM picture. PCX pictures are the
/// engine's to decode and give Problem::not_handled; anything else
/// "not a PNG, JPEG, WebP, TIFF, PNM or PCX picture".
Result<DepthMap> read_depth(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

/// The colour view of a picture of the same kinds; PCX and unknown data as for read_depth.
Result<ColourPicture> read_colour(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

}  // namespace image
