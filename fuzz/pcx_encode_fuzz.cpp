// Fuzzes the PCX encoder: a surface of any size and contents with a given header is
// encoded, the bytes are compared with a plain encoder written here from the
// format's rules, and decoded again, line by line for any size and as a whole file
// where the header check allows (351 lines or more), giving the same planes.
//
// Input: width (2 bytes, little-endian), height (2 bytes), the header the file is
// written with (128 bytes), then the plane bytes of the surface, word after word,
// repeated to fill it (zeros when there are none).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/pcx/codec.h"
#include "engine/pcx/header.h"
#include "engine/surface/surface.h"

namespace {

namespace pcx = engine::pcx;

void require(bool condition) {
  if (!condition) std::abort();
}

constexpr int kMaxWidth = 984 * 8;             // the widest row a header can describe
constexpr int kMaxHeight = 600;
constexpr std::size_t kMaxWords = 40000;       // bounds the surface: 640 x 480 fits

void put16(std::vector<std::uint8_t>& bytes, std::size_t at, int value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// The format's rules: each scanline (four planes one after the other) on its own;
// runs of one value cut into pieces of at most 63; a piece of two or more, or a
// single byte of 0xC0 or more, is written as 0xC0 | length followed by the value; any
// other single byte as itself.
void encode_scanline(std::span<const std::uint8_t> line, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < line.size()) {
    const std::uint8_t value = line[i];
    std::size_t run = 1;
    while (run < 63 && i + run < line.size() && line[i + run] == value) ++run;
    if (run >= 2 || value >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
    out.push_back(value);
    i += run;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int width = 1 + (data[0] | (data[1] << 8)) % kMaxWidth;
  const int row_bytes = (width + 7) / 8;
  int height = 1 + (data[2] | (data[3] << 8)) % kMaxHeight;
  height = std::min(height, std::max(1, static_cast<int>(kMaxWords) / row_bytes));

  pcx::Header given;
  const std::span<const std::uint8_t> header_part(data + 4, std::min<std::size_t>(size - 4, pcx::kHeaderSize));
  std::copy(header_part.begin(), header_part.end(), given.bytes.begin());
  const std::span<const std::uint8_t> pixels(data + 4 + header_part.size(), size - 4 - header_part.size());

  // Plane p's byte at word offset o is pixel byte 4o + p, cycling.
  const std::size_t words = static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(height);
  auto plane_byte = [&](int p, std::size_t o) -> std::uint8_t {
    return pixels.empty() ? 0 : pixels[(4 * o + static_cast<std::size_t>(p)) % pixels.size()];
  };
  engine::Surface picture(width, height);
  for (std::size_t o = 0; o < words; ++o) {
    picture.words()[o] = std::uint32_t{plane_byte(0, o)} | std::uint32_t{plane_byte(1, o)} << 8 |
                         std::uint32_t{plane_byte(2, o)} << 16 | std::uint32_t{plane_byte(3, o)} << 24;
  }

  const std::vector<std::uint8_t> file = pcx::encode(picture, given);

  // The expected file: the given header with the data's geometry, then the rows.
  std::vector<std::uint8_t> expected(given.bytes.begin(), given.bytes.end());
  put16(expected, 4, 0);
  put16(expected, 6, 0);
  put16(expected, 8, width - 1);
  put16(expected, 10, height - 1);
  put16(expected, 66, row_bytes);
  std::vector<std::uint8_t> line(4 * static_cast<std::size_t>(row_bytes));
  for (int y = 0; y < height; ++y) {
    for (int p = 0; p < 4; ++p) {
      for (int i = 0; i < row_bytes; ++i) {
        line[static_cast<std::size_t>(p * row_bytes + i)] =
            plane_byte(p, static_cast<std::size_t>(y) * static_cast<std::size_t>(row_bytes) + static_cast<std::size_t>(i));
      }
    }
    encode_scanline(line, expected);
  }
  require(file == expected);

  // Line by line through the decoder: each scanline ends exactly where it should,
  // with nothing carried into the next, and holds the planes of its row.
  std::size_t at = pcx::kHeaderSize;
  auto next = [&]() -> std::uint8_t {
    require(at < file.size());
    return file[at++];
  };
  std::vector<std::uint8_t> decoded(line.size() + pcx::kLongestPiece);
  pcx::RleState rle;
  for (int y = 0; y < height; ++y) {
    pcx::decode_scanline(next, decoded, static_cast<int>(line.size()), rle);
    require(rle.carried == 0);
    for (int p = 0; p < 4; ++p) {
      for (int i = 0; i < row_bytes; ++i) {
        require(decoded[static_cast<std::size_t>(p * row_bytes + i)] ==
                picture.plane_byte(p, static_cast<std::size_t>(y) * static_cast<std::size_t>(row_bytes) +
                                          static_cast<std::size_t>(i)));
      }
    }
  }
  require(at == file.size());

  // As a whole file, where the header is one the decoder takes.
  pcx::Header written;
  std::copy_n(file.begin(), pcx::kHeaderSize, written.bytes.begin());
  require(written == pcx::written_header(given, picture));
  if (pcx::test_header(written) == pcx::kHeaderUsable) {
    engine::Surface again(width, height);
    pcx::Header read;
    require(pcx::decode(file, again, read) == pcx::kHeaderUsable);
    require(read == written);
    require(again == picture);
  }
  return 0;
}
