// Fuzzes the JPEG reader: both views of the input, and the Exif orientation parser on
// the same bytes taken as an APP1 segment's content.
// Accepted pictures must satisfy the views' invariants and survive a PNG round trip.
#include <cstdint>
#include <span>

#include "image/jpeg_reader.h"
#include "views_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto again_depth = [](std::span<const std::uint8_t> b) { return image::read_png_depth(b); };
  const auto again_colour = [](std::span<const std::uint8_t> b) { return image::read_png_colour(b); };
  fuzz_support::check_views(image::read_jpeg_depth(bytes, fuzz_support::kLimits),
                            image::read_jpeg_colour(bytes, fuzz_support::kLimits), again_depth, again_colour, true);
  const unsigned orientation = image::detail::exif_orientation(bytes);
  fuzz_support::require(orientation >= 1 && orientation <= 8);
  return 0;
}
