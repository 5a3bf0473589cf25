// A small 16-colour PCX codec for the tests: 4 planes of 1 bit per pixel, RLE, the
// kind of picture the program reads and writes. Pixel colour = sum over planes p of
// bit p << p; the leftmost pixel of a plane byte is in bit 7.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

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

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace reveal_testing
