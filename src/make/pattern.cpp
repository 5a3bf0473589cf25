// Random colours, the shift of a linked line's pattern row, and the guide band.
#include "make/pattern.h"

#include <algorithm>
#include <utility>

#include "make/line_stream.h"

namespace make_core {

namespace {

/// The index of the lightest and of the darkest colour of a table.
std::pair<std::uint16_t, std::uint16_t> lightest_and_darkest(const std::vector<Rgb>& colours) {
  std::uint16_t light = 0, dark = 0;
  for (std::size_t i = 1; i < colours.size(); ++i) {
    if (luma_weight(colours[i]) > luma_weight(colours[light])) light = static_cast<std::uint16_t>(i);
    if (luma_weight(colours[i]) < luma_weight(colours[dark])) dark = static_cast<std::uint16_t>(i);
  }
  return {light, dark};
}

}  // namespace

std::vector<std::uint32_t> pattern_shifts(std::uint32_t seed, std::uint32_t lines, std::uint32_t width) {
  std::vector<std::uint32_t> shifts(lines, 0);
  if (width == 0) return shifts;
  const std::uint64_t least = width / 4;              // the smallest step either way round
  const std::uint64_t steps = width - 2 * least + 1;  // least to width - least
  std::uint64_t shift = 0;
  for (std::uint32_t y = 0; y < lines; ++y) {
    engine::stereo::RandomSource stream = line_stream(seed, y);
    const std::uint32_t high = stream.next(), low = stream.next();
    const std::uint64_t draw = (std::uint64_t{high} << 15) | low;
    shift = y == 0 ? draw % width : (shift + least + draw % steps) % width;
    shifts[y] = static_cast<std::uint32_t>(shift);
  }
  return shifts;
}

std::vector<Rgb> random_colours(bool grey) {
  if (grey) {
    std::vector<Rgb> greys(16);
    for (unsigned i = 0; i < 16; ++i) {
      const auto g = static_cast<std::uint8_t>(17 * i);
      greys[i] = {g, g, g};
    }
    return greys;
  }
  return {{0, 0, 0},     {0, 0, 170},     {0, 170, 0},   {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
          {170, 85, 0},  {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
          {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};
}

unsigned guide_dot_size(unsigned separation) { return std::clamp(separation / 16u, 4u, 24u); }
unsigned guide_band_height(unsigned separation) { return 3 * guide_dot_size(separation); }

void draw_guides(IndexedPicture& out, unsigned separation, unsigned band) {
  const auto [light, dark] = lightest_and_darkest(out.colours);
  const std::size_t width = out.width;
  std::fill_n(out.indices.begin(), width * band, light);
  const long size = guide_dot_size(separation);
  const long centre_y2 = static_cast<long>(band);  // twice the band's middle
  const long middle2 = static_cast<long>(width);   // twice the picture's middle
  for (const long centre_x2 : {middle2 - static_cast<long>(separation), middle2 + static_cast<long>(separation)}) {
    for (unsigned y = 0; y < band; ++y) {
      for (std::size_t x = 0; x < width; ++x) {
        // Pixel centres at (2x + 1, 2y + 1) in half pixels, against a radius of size.
        const long dx = 2 * static_cast<long>(x) + 1 - centre_x2;
        const long dy = 2 * static_cast<long>(y) + 1 - centre_y2;
        if (dx * dx + dy * dy <= size * size) out.indices[y * width + x] = dark;
      }
    }
  }
}

}  // namespace make_core
