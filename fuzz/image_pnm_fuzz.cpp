// Fuzzes the PNM reader: both views of the input, checked and written back.
#include <cstdint>
#include <span>

#include "views_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto again_depth = [](std::span<const std::uint8_t> b) { return image::read_pnm_depth(b); };
  const auto again_colour = [](std::span<const std::uint8_t> b) { return image::read_pnm_colour(b); };
  fuzz_support::check_views(image::read_pnm_depth(bytes, fuzz_support::kLimits),
                            image::read_pnm_colour(bytes, fuzz_support::kLimits), again_depth, again_colour, false);
  return 0;
}
