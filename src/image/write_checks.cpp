// Argument checks of the writers.
#include "image/write_checks.h"

#include <algorithm>
#include <string>

#include "image/picture.h"
#include "make/limits.h"

namespace image::detail {

// Reports the first inconsistency in what a writer was given, or nullopt, with check_indexed()
// running check_pixels() before it looks at the table and the indices.
std::optional<Error> check_pixels(std::uint32_t width, std::uint32_t height, std::size_t pixels,
                                  std::uint32_t max_width) {
  if (width == 0 || height == 0)
    return Error{Problem::empty, "empty picture (" + std::to_string(width) + " x " + std::to_string(height) + ")"};
  if (width > max_width)
    return Error{Problem::too_large, make_core::too_large_reason(width, height, max_width, kMaxPixels)};
  // Multiplied in 64 bits, because 65536 x 65536 would wrap to 0 in 32 bits and match an empty
  // picture.
  if (std::uint64_t{width} * height != pixels)
    return Error{Problem::bad_argument, std::to_string(pixels) + " pixels given for a picture of " +
                                            std::to_string(width) + " x " + std::to_string(height)};
  return std::nullopt;
}

std::optional<Error> check_indexed(std::uint32_t width, std::uint32_t height, std::span<const std::uint16_t> indices,
                                   std::span<const Rgb> colours, std::uint32_t max_width) {
  if (auto e = check_pixels(width, height, indices.size(), max_width)) return e;
  if (colours.empty() || colours.size() > kMaxColours)
    return Error{Problem::bad_argument, "colour table of " + std::to_string(colours.size()) + " entries"};
  // check_pixels() has shown that there is at least one index, so max_element() returns an element
  // that can be read.
  const std::uint16_t top = *std::max_element(indices.begin(), indices.end());
  // Checking the largest index covers them all: a table of 4 colours allows 0 to 3.
  if (top >= colours.size())
    return Error{Problem::bad_argument, "colour index " + std::to_string(top) + " beyond a table of " +
                                            std::to_string(colours.size()) + " colours"};
  return std::nullopt;
}

}  // namespace image::detail
