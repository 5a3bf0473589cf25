// Construction, plane transfer and clearing of a surface.
#include "engine/surface/surface.h"

#include <algorithm>

namespace engine {

// Members initialise in declaration order, so the stride and the word count come from the clamped
// sizes: a width of 9 gives 2 words a row, and a negative size gives an empty picture.
Surface::Surface(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      stride_(static_cast<std::size_t>((width_ + 7) / 8)),
      words_(stride_ * static_cast<std::size_t>(height_), 0) {}

void Surface::write_planes(std::size_t offset, std::span<const std::uint8_t> bytes, unsigned plane_mask) {
  // Past this test the subtraction below cannot wrap.
  if (offset >= words_.size()) return;
  const std::size_t n = std::min(bytes.size(), words_.size() - offset);
  for (int p = 0; p < kPlanes; ++p) {
    if ((plane_mask >> p & 1) == 0) continue;
    const int shift = 8 * p;
    std::uint32_t* words = words_.data() + offset;
    for (std::size_t i = 0; i < n; ++i) {
      // Only plane p's byte changes: for plane 2 the shift is 16 and the mask clears bits 16 to
      // 23.
      words[i] = (words[i] & ~(0xFFu << shift)) | (std::uint32_t{bytes[i]} << shift);
    }
  }
}

void Surface::clear() { std::fill(words_.begin(), words_.end(), 0u); }

Surface surface_of(std::span<const std::uint16_t> indices, int width, int height) {
  Surface surface(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The index is widened before multiplying, so a large picture cannot overflow int.
      surface.put(x, y, indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]);
    }
  }
  return surface;
}

}  // namespace engine
