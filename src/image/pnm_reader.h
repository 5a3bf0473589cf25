// The PNM reader over bytes: PBM, PGM and PPM (plain and raw, maxval up to 65535)
// and PAM (GRAYSCALE, GRAYSCALE_ALPHA, RGB, RGB_ALPHA, BLACKANDWHITE and
// BLACKANDWHITE_ALPHA; without a tuple type, depth 1 to 4 is read as those). Only
// the first picture of a stream is read.
#pragma once

#include <cstdint>
#include <span>

#include "image/picture.h"
#include "image/result.h"

namespace image {

/// Decodes a PNM into its depth view (PBM: white is nearest, black farthest).
/// A bad header, a sample above maxval, data that stop early and a size of 0 or
/// above the limits give an error; raw data are checked to be all there before
/// anything is allocated for the pixels.
Result<DepthMap> read_pnm_depth(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

/// Decodes a PNM into its colour view; errors as for the depth view.
Result<ColourPicture> read_pnm_colour(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

}  // namespace image
