// Pictures for tests: a surface painted from a function of (x, y), and a surface's
// pixels as one colour index per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/surface/surface.h"

namespace testing_support {

/// Paints every pixel of `picture` with colour_at(x, y).
template <typename F>
void paint(engine::Surface& picture, F colour_at) {
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.put(x, y, colour_at(x, y));
}

/// The pixels of `picture`, row-major.
inline std::vector<std::uint8_t> pixels_of(const engine::Surface& picture) {
  std::vector<std::uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()));
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) pixels.push_back(static_cast<std::uint8_t>(picture.get(x, y)));
  return pixels;
}

}  // namespace testing_support
