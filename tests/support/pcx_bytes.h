// Builders of small PCX byte fixtures: a header that names only the fields a case
// changes, plane bytes written as bit strings, and whole files from a pixel function.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace testing_support {

struct HeaderFields {
  std::uint8_t manufacturer = 10;
  std::uint8_t version = 5;
  std::uint8_t encoding = 1;
  std::uint8_t bits_per_pixel = 1;
  std::int16_t xmin = 0, ymin = 0, xmax = 639, ymax = 479;
  std::uint8_t nplanes = 4;
  std::int16_t bytes_per_line = 80;
  std::vector<std::uint8_t> colormap = {};  // 48 bytes; empty means all zero
};

/// The 128 header bytes with these fields, every other byte zero.
std::vector<std::uint8_t> header_bytes(const HeaderFields& fields);

/// "10000001 11110000" -> {0x81, 0xF0}; blanks separate bytes.
std::vector<std::uint8_t> bits(std::string_view text);

/// Plane bytes of a scanline `width_bytes` bytes per plane from a pixel function.
std::vector<std::uint8_t> planes_of_row(int width_bytes, const std::function<int(int x)>& colour_at);

/// RLE data of scanlines, each encoded on its own (runs of at most 63, never
/// across scanlines). Written independently of the program's writer.
std::vector<std::uint8_t> encode_lines(const std::vector<std::vector<std::uint8_t>>& lines);

/// A whole file: header, then one scanline for each line Ymin to Ymax, each the planes
/// of `colour_at(x, y)` over BytesPerLine bytes a plane.
std::vector<std::uint8_t> pcx_file(const HeaderFields& fields,
                                   const std::function<int(int x, int y)>& colour_at);

}  // namespace testing_support
