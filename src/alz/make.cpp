// The stereogram of one depth map: levels, pattern store, the engine's pass, the
// guide band.
#include "alz/make.h"

#include <algorithm>
#include <new>

#include "engine/parallel/pass.h"
#include "engine/stereo/pattern.h"
#include "engine/stereo/picture.h"
#include "engine/stereo/random.h"

namespace alz {

namespace {

/// The index of the lightest and of the darkest colour of a table.
std::pair<std::uint16_t, std::uint16_t> lightest_and_darkest(const std::vector<image::Rgb>& colours) {
  std::uint16_t light = 0, dark = 0;
  auto luma = [](const image::Rgb& c) { return 299u * c.r + 587u * c.g + 114u * c.b; };
  for (std::size_t i = 1; i < colours.size(); ++i) {
    if (luma(colours[i]) > luma(colours[light])) light = static_cast<std::uint16_t>(i);
    if (luma(colours[i]) < luma(colours[dark])) dark = static_cast<std::uint16_t>(i);
  }
  return {light, dark};
}

}  // namespace

void draw_guides(IndexedPicture& out, unsigned period, unsigned band) {
  const auto [light, dark] = lightest_and_darkest(out.colours);
  const std::size_t width = out.width;
  std::fill_n(out.indices.begin(), width * band, light);
  const long size = guide_dot_size(period);
  const long centre_y2 = static_cast<long>(band);  // twice the band's middle
  const long middle2 = static_cast<long>(width);   // twice the picture's middle
  for (const long centre_x2 : {middle2 - static_cast<long>(period), middle2 + static_cast<long>(period)}) {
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

std::vector<image::Rgb> random_colours(bool grey) {
  if (grey) {
    std::vector<image::Rgb> greys(16);
    for (unsigned i = 0; i < 16; ++i) {
      const auto g = static_cast<std::uint8_t>(17 * i);
      greys[i] = {g, g, g};
    }
    return greys;
  }
  return {{0, 0, 0},       {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
          {170, 85, 0},    {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
          {255, 85, 85},   {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
}

unsigned guide_dot_size(unsigned period) { return std::clamp(period / 16u, 4u, 24u); }
unsigned guide_band_height(unsigned period) { return 3 * guide_dot_size(period); }

std::string parameters_text(const MakeSettings& s) {
  return "method=classic period=" + std::to_string(s.period) + " depth=" + std::to_string(s.depth) +
         " cross-eyed=" + (s.cross_eyed ? "1" : "0") + " seed=" + std::to_string(s.seed);
}

Outcome<IndexedPicture> make_stereogram(std::span<const std::uint8_t> depth_bytes, const IndexedPicture* pattern,
                                        const MakeSettings& settings, unsigned threads) {
  if (settings.period < 1 || settings.period > 65535 || 2 * settings.depth >= settings.period) {
    return std::string("the depth must be below half the period");
  }
  // Without a guide band the picture is made in the memory of two-byte levels.
  auto read = read_depth(depth_bytes, settings.depth, !settings.guides);
  if (!read.ok()) return read.reason();
  DepthInput& input = read.value();
  const std::uint32_t width = input.levels.width();
  const std::uint32_t height = input.levels.height();
  if (std::uint64_t{height} * settings.period > kMaxStoreEntries) {
    return "a period of " + std::to_string(settings.period) + " is too wide for a picture of " +
           std::to_string(height) + " lines";
  }

  IndexedPicture out;
  engine::stereo::RandomSource random(settings.seed);
  engine::stereo::PatternStore store;
  if (!store.allocate(height, settings.period)) return std::string("out of memory");
  if (pattern != nullptr) {
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::size_t from = std::size_t{y % pattern->height} * pattern->width;
      for (std::uint32_t x = 0; x < settings.period; ++x) store.at(y, x) = pattern->indices[from + x];
    }
    out.colours = pattern->colours;
    out.pcx_header = pattern->pcx_header;
  } else {
    engine::parallel::fill_random(store, random, 16, threads);
    if (input.pcx_header && !settings.grey) {
      out.colours = input.pcx_palette;
      out.pcx_header = input.pcx_header;
    } else {
      out.colours = random_colours(settings.grey);
    }
  }

  const unsigned band = settings.guides ? guide_band_height(settings.period) : 0;
  const std::size_t pixels = std::size_t{width} * height;
  out.width = width;
  out.height = height + band;
  // Two-byte levels without a guide band become the picture in place: the pass may
  // write each line's colours over its own depth values. Otherwise (one-byte levels
  // under a band) the picture gets its own memory next to the levels.
  const bool in_place = input.levels.narrow().empty() && band == 0;
  try {
    if (in_place) {
      out.indices = input.levels.take_wide();
    } else {
      out.indices.assign(std::size_t{width} * out.height, 0);
    }
  } catch (const std::bad_alloc&) {
    return std::string("out of memory");
  }

  const engine::stereo::Settings generator{static_cast<std::uint16_t>(settings.period), settings.cross_eyed, 1,
                                           static_cast<std::uint16_t>(settings.depth + 1)};
  const std::span<std::uint16_t> colours(out.indices.data() + std::size_t{width} * band, pixels);
  if (in_place) {
    const engine::stereo::DepthPicture<std::uint16_t> depth{colours, width, height};
    engine::parallel::make_picture(generator, store, depth, colours, random, threads);
  } else if (!input.levels.narrow().empty()) {
    const engine::stereo::DepthPicture<std::uint8_t> depth{input.levels.narrow(), width, height};
    engine::parallel::make_picture(generator, store, depth, colours, random, threads);
  } else {
    const engine::stereo::DepthPicture<std::uint16_t> depth{input.levels.wide(), width, height};
    engine::parallel::make_picture(generator, store, depth, colours, random, threads);
  }
  input.levels.release();
  if (band != 0) draw_guides(out, settings.period, band);
  return out;
}

}  // namespace alz
