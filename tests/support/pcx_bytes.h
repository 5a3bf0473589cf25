// Builders of small PCX byte fixtures: a header that names only the fields a case
// changes, and whole files from a pixel function.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "support/plane_bytes.h"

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

/// A whole file: header, then one scanline for each line Ymin to Ymax, each the planes
/// of `colour_at(x, y)` over BytesPerLine bytes a plane.
std::vector<std::uint8_t> pcx_file(const HeaderFields& fields,
                                   const std::function<int(int x, int y)>& colour_at);

}  // namespace testing_support
