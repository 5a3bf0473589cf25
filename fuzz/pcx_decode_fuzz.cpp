// Fuzzes the PCX codec's byte-level reading: the header check of the first 128
// bytes and the decode of a whole file into a surface, once into a surface of the
// size the header gives (bounded) and once into the program's 640x480 picture.
// Each decode is compared with a plain model of the format written here, byte by
// byte, so that a fault in the fast paths shows as a wrong pixel and not only as a
// crash.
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

// Bounds on the surface made from a header's size: the header allows 32767 x 65536.
constexpr int kMaxWidth = 2048;
constexpr int kMaxHeight = 600;

std::int16_t le16(std::span<const std::uint8_t> h, std::size_t at) {
  return static_cast<std::int16_t>(h[at] | (h[at + 1] << 8));
}

// What a header must be for the decoder: a 16-colour picture in RLE, at least 351
// lines, BytesPerLine 0 to 984, a width that is not negative.
int model_test(std::span<const std::uint8_t> h) {
  if (h[0] != 10 || h[2] != 1) return pcx::kHeaderNotPcx;
  if (h[65] != 4 || h[3] != 1) return pcx::kHeaderUnusable;
  if (static_cast<std::int16_t>(le16(h, 10) - le16(h, 6)) < 350) return pcx::kHeaderUnusable;
  if (le16(h, 66) < 0 || le16(h, 66) > 984) return pcx::kHeaderUnusable;
  if (static_cast<std::int16_t>(le16(h, 8) - le16(h, 4) + 1) < 0) return pcx::kHeaderUnusable;
  return pcx::kHeaderUsable;
}

// The words of a picture of `height` rows of `row_bytes` words each (plane p's byte
// in bits 8p to 8p + 7), decoded the slow way: one byte at a time from a stream that
// reads 0 past the file's end, into one scanline buffer kept from line to line (so
// that bytes a short line leaves alone keep what an earlier line put there), then
// copied onto the rows.
std::vector<std::uint32_t> model_decode(std::span<const std::uint8_t> file, int row_bytes, int height) {
  const auto h = file.first(pcx::kHeaderSize);
  std::vector<std::uint32_t> words(static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(height), 0);
  const int bytes_per_line = le16(h, 66);
  const int length = 4 * bytes_per_line;
  std::vector<std::uint8_t> line(8192, 0);
  std::size_t at = pcx::kHeaderSize;
  auto next = [&] { return at < file.size() ? file[at++] : std::uint8_t{0}; };
  int carried = 0;
  std::uint8_t last = 0;

  const int ymin = le16(h, 6);
  int last_line = static_cast<std::int16_t>(ymin + height - 1);
  last_line = std::min<int>(last_line, le16(h, 10));
  const int width = static_cast<std::int16_t>(le16(h, 8) - le16(h, 4) + 1);
  for (int y = ymin; y <= last_line; ++y) {
    int filled = 0;
    for (; filled < carried; ++filled) line[static_cast<std::size_t>(filled)] = last;
    while (filled < length) {
      std::uint8_t b = next();
      last = b;
      int count = 1;
      if (b >= 0xC0) {
        count = b & 0x3F;
        b = next();
        last = b;
      }
      for (int i = 0; i < count; ++i) line[static_cast<std::size_t>(filled++)] = b;
    }
    carried = filled - length;
    if (y < 0 || y >= height) continue;
    int copied = (width + 7) / 8;
    int keep_bits = width % 8;
    if (copied >= row_bytes) {
      copied = row_bytes;
      keep_bits = 0;
    }
    if (copied <= 0) continue;
    std::uint32_t* row = words.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(row_bytes);
    for (int p = 0; p < 4; ++p) {
      const auto base = static_cast<std::size_t>(p * bytes_per_line);
      auto& end_byte = line[base + static_cast<std::size_t>(copied) - 1];
      if (keep_bits != 0) end_byte = static_cast<std::uint8_t>(end_byte & (0xFF << (8 - keep_bits)));
      for (int i = 0; i < copied; ++i) {
        const std::uint32_t byte = line[base + static_cast<std::size_t>(i)];
        row[i] = (row[i] & ~(0xFFu << (8 * p))) | byte << (8 * p);
      }
    }
  }
  return words;
}

void decode_and_compare(std::span<const std::uint8_t> file, int width, int height, int expected) {
  engine::Surface picture(width, height);
  pcx::Header header;
  const int result = pcx::decode(file, picture, header);
  require(result == expected);
  require(std::equal(header.bytes.begin(), header.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), pcx::kHeaderSize)),
                     file.begin()));
  if (result != pcx::kHeaderUsable) {
    // A refused file leaves the picture as it was.
    require(std::all_of(picture.words().begin(), picture.words().end(), [](std::uint32_t w) { return w == 0; }));
    return;
  }
  const auto words = model_decode(file, picture.row_bytes(), height);
  require(std::ranges::equal(picture.words(), words));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);

  pcx::Header header;
  const int read = pcx::read_header(file, header);
  const int expected = size < pcx::kHeaderSize ? pcx::kHeaderUnusable : model_test(file.first(pcx::kHeaderSize));
  require(read == expected);
  if (size >= pcx::kHeaderSize) {
    require(std::equal(header.bytes.begin(), header.bytes.end(), file.begin()));
    require(pcx::test_header(header) == expected);
  }

  // A surface of the header's size, within bounds, and never empty: one of no rows
  // with Ymin = -32768 would make the decoder read 65536 lines into nothing.
  const int width = std::clamp<int>(static_cast<std::int16_t>(header.xmax() - header.xmin() + 1), 1, kMaxWidth);
  const int height = std::clamp<int>(header.ymax() - header.ymin() + 1, 1, kMaxHeight);
  decode_and_compare(file, width, height, expected);
  if (width != pcx::kPictureWidth || height != pcx::kPictureHeight) {
    decode_and_compare(file, pcx::kPictureWidth, pcx::kPictureHeight, expected);
  }
  return 0;
}
