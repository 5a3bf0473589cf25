// The raw PNM writers into a byte vector: PGM of 8 or 16 bits and 8-bit PPM.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/png_writer.h"
#include "image/picture.h"
#include "image/result.h"

namespace image {

/// A raw PGM ("P5", maxval 255 or 65535) of depth values 0..65535; 8 bits store
/// round(v x 255 / 65535). Errors: an empty picture, a width above 2^20, a value
/// count that is not width x height.
Result<std::vector<std::uint8_t>> write_pgm(std::uint32_t width, std::uint32_t height,
                                            std::span<const std::uint16_t> values, GreyDepth depth);

/// A raw PGM ("P5", maxval 255) of indices into a table of grey values 0..255: the
/// 8-bit PGM of the greys without a picture of them in between. Errors as for the
/// PGM, and an index past the table.
Result<std::vector<std::uint8_t>> write_pgm_indexed(std::uint32_t width, std::uint32_t height,
                                                    std::span<const std::uint16_t> indices,
                                                    std::span<const std::uint8_t> greys);

/// A raw PPM ("P6", maxval 255) of indices into a colour table. Errors as for the
/// PGM, and an index past the table.
Result<std::vector<std::uint8_t>> write_ppm(std::uint32_t width, std::uint32_t height,
                                            std::span<const std::uint16_t> indices, std::span<const Rgb> colours);

}  // namespace image
