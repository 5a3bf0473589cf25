// PNG files built byte by byte for the tests, without libpng: the image data go
// into stored (uncompressed) deflate blocks, so every colour type, bit depth,
// interlacing and chunk order can be made exactly, and broken on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace image_test {

using Bytes = std::vector<std::uint8_t>;

struct Chunk {
  std::string type;  // four letters
  Bytes data;
};

struct PngLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colour_type = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGB + alpha
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<std::uint16_t> samples{};  // row-major, channels per pixel (palette: the index)
  Bytes palette{};                     // PLTE data: R G B per entry; none when empty
  Bytes transparency{};                // tRNS data; none when empty
  std::vector<Chunk> before_data{};    // after PLTE and tRNS, before IDAT
  std::vector<Chunk> after_data{};     // between IDAT and IEND
};

/// Channels per pixel of a colour type.
int channels_of(int colour_type);

/// The whole file: signature, IHDR, PLTE, tRNS, the extra chunks, IDAT, IEND.
Bytes build_png(const PngLayout& layout);

/// One chunk with its length and CRC.
Bytes chunk_bytes(const std::string& type, const Bytes& data);

/// A zlib stream holding `data` in stored blocks.
Bytes zlib_stored(const Bytes& data);

Bytes text_chunk_data(const std::string& key, const std::string& value);          // tEXt
Bytes ztxt_chunk_data(const std::string& key, const std::string& value);          // zTXt
Bytes itxt_chunk_data(const std::string& key, const std::string& value);          // iTXt, uncompressed
Bytes phys_chunk_data(std::uint32_t x, std::uint32_t y, std::uint8_t unit);        // pHYs

/// Big-endian 32-bit number at `at`.
std::uint32_t read_be32(const Bytes& bytes, std::size_t at);

/// The chunk types of a PNG in file order (the file must be well formed).
std::vector<std::string> chunk_types(const Bytes& png);

/// The data of the first chunk of a type, empty when there is none.
Bytes chunk_data(const Bytes& png, const std::string& type);

}  // namespace image_test
