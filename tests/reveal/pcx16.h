// A small 16-colour PCX codec for the tests: 4 planes of 1 bit per pixel, RLE, the
// kind of picture the program reads and writes. Pixel colour = sum over planes p of
// bit p << p; the leftmost pixel of a plane byte is in bit 7.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/fixtures.h"

namespace reveal_testing {

struct Indexed {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> pixels;  // row-major colour indices 0 to 15
};

/// Decodes a 16-colour PCX file; throws std::runtime_error on anything else. The RLE
/// data are read as one stream, so runs that cross lines are decoded too.
Indexed decode_pcx(const std::vector<std::uint8_t>& bytes);

/// Encodes `picture` (colours 0 to 15) with a palette of 16 greys, black to white.
std::vector<std::uint8_t> encode_pcx(const Indexed& picture);

// Whole files, read and written as the other tests do.
using testing_support::read_file;
using testing_support::write_file;

}  // namespace reveal_testing
