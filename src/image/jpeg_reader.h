// The JPEG reader over bytes, through libjpeg-turbo: grey, colour (YCbCr or RGB)
// and CMYK, baseline or progressive, turned upright by the Exif orientation.
#pragma once

#include <cstdint>
#include <span>

#include "image/picture.h"
#include "image/result.h"

namespace image {

/// Decodes a JPEG into its depth view (8-bit samples, so input_maxval is 255).
/// The Exif orientation of an APP1 segment is applied: the view is the picture as
/// it is meant to be seen, with width and height exchanged for orientations 5 to 8.
/// Truncated or damaged data (a premature end, a bad Huffman code, a segment cut
/// short), a size of 0 or above the limits, and a kind libjpeg cannot decode (12-bit
/// samples, an unknown colour space) give an error; the size is checked before any
/// pixel memory is taken. Metadata stays empty.
Result<DepthMap> read_jpeg_depth(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

/// Decodes a JPEG into its colour view; orientation and errors as for the depth view.
/// CMYK is turned into RGB as R = (255 - C)(255 - K) / 255 (inverted first when an
/// Adobe segment marks the samples as stored inverted, as Adobe's programs write them).
Result<ColourPicture> read_jpeg_colour(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

namespace detail {

/// The orientation (1 to 8) that an APP1 segment's content gives: "Exif\0\0", a TIFF
/// header ("II" or "MM", 42, the offset of IFD0) and tag 0x0112 of IFD0, of type
/// SHORT and count 1. Anything else, a value outside 1..8 and every offset or count
/// that leaves the segment included, gives 1 (as stored).
unsigned exif_orientation(std::span<const std::uint8_t> app1);

}  // namespace detail

}  // namespace image
