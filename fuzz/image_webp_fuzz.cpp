// Fuzzes the WebP reader: both views of the input.
// Accepted pictures must satisfy the views' invariants and survive a PNG round trip.
#include <cstdint>
#include <span>

#include "image/webp_reader.h"
#include "views_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto again_depth = [](std::span<const std::uint8_t> b) { return image::read_png_depth(b); };
  const auto again_colour = [](std::span<const std::uint8_t> b) { return image::read_png_colour(b); };
  fuzz_support::check_views(image::read_webp_depth(bytes, fuzz_support::kLimits),
                            image::read_webp_colour(bytes, fuzz_support::kLimits), again_depth, again_colour, true);
  return 0;
}
