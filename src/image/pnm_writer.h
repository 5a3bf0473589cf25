// The raw PNM writers into a byte vector: PGM of 8 or 16 bits and 8-bit PPM. Text
// entries go into the header as comments, one a line after the magic number:
// "# KEY VALUE" (as "# alz:parameters method=classic period=125 ..."), which the
// PNM reader gives back as the picture's text. An entry whose key is empty or holds
// white space, or whose value holds a line end, cannot be written so and is left out.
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
                                            std::span<const std::uint16_t> values, GreyDepth depth,
    std::span<const TextEntry> text = {});

/// A raw PGM ("P5", maxval 255) of indices into a table of grey values 0..255: the
/// 8-bit PGM of the greys without a picture of them in between. Errors as for the
/// PGM, and an index past the table.
Result<std::vector<std::uint8_t>> write_pgm_indexed(std::uint32_t width, std::uint32_t height,
                                                    std::span<const std::uint16_t> indices,
                                                    std::span<const std::uint8_t> greys,
    std::span<const TextEntry> text = {});

/// A raw PPM ("P6", maxval 255) of indices into a colour table. Errors as for the
/// PGM, and an index past the table.
Result<std::vector<std::uint8_t>> write_ppm(std::uint32_t width, std::uint32_t height,
                                            std::span<const std::uint16_t> indices, std::span<const Rgb> colours,
    std::span<const TextEntry> text = {});

}  // namespace image
