// Fuzzes the PNG reader: both views of the input as given, then of the same
// input with every chunk CRC made right, so that mutations reach past libpng's
// checksum checks into the chunks and the image data.
#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "views_check.h"

namespace {

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Rewrites the CRC of every whole chunk after the signature.
void fix_crcs(std::vector<std::uint8_t>& png) {
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint64_t length = be32(png, at);
    if (at + 12 + length > png.size()) break;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4)));
    const std::size_t end = at + 8 + length;
    for (int i = 0; i < 4; ++i) png[end + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at = end + 4;
  }
}

void check(std::span<const std::uint8_t> bytes) {
  const auto again_depth = [](std::span<const std::uint8_t> b) { return image::read_png_depth(b); };
  const auto again_colour = [](std::span<const std::uint8_t> b) { return image::read_png_colour(b); };
  fuzz_support::check_views(image::read_png_depth(bytes, fuzz_support::kLimits),
                            image::read_png_colour(bytes, fuzz_support::kLimits), again_depth, again_colour, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  check(bytes);
  std::vector<std::uint8_t> fixed(bytes.begin(), bytes.end());
  fix_crcs(fixed);
  if (fixed != std::vector<std::uint8_t>(bytes.begin(), bytes.end())) check(fixed);
  return 0;
}
