// The stereogram of one depth input: the pattern store, the engine's pass, the
// guide band.
#include "make/make.h"

#include <new>

#include "engine/stereo/pattern.h"
#include "engine/stereo/picture.h"
#include "engine/stereo/random.h"
#include "make/pass.h"
#include "make/pcx.h"

namespace make_core {

// Turns depth levels plus a pattern or random dots into an indexed stereogram. make_stereogram
// refuses unusable input first, then fills a store with `period` entries for each picture line,
// settles the colour table and lets run_pass write colour indices into the output. The levels must
// outlive the pass, and the guide band comes last, in lines reserved above the picture.
// classic_run decides which of a pattern's two forms supplies the rows.
bool classic_run(const DepthInput& input, const Settings& settings) {
  return settings.depth == 15 && input.pcx_header && classic_geometry(*input.pcx_header) &&
         input.levels.width() == 640 && input.levels.height() == 480;
}

std::string narrow_depth_map(std::uint32_t width, unsigned separation, bool linked) {
  return "the depth map is " + std::to_string(width) + (width == 1 ? " pixel" : " pixels") +
         " wide, narrower than the " + (linked ? "far separation " : "period ") + std::to_string(separation) +
         ": it holds no stereogram";
}

std::string narrow_pattern(std::uint32_t width, unsigned period) {
  return "the pattern is " + std::to_string(width) + (width == 1 ? " pixel" : " pixels") +
         " wide, narrower than the period " +
         std::to_string(period);
}

Outcome<IndexedPicture> make_stereogram(DepthInput&& input, const Pattern* pattern, const Settings& settings,
                                        unsigned threads) {
  if (check(settings)) return std::string("the depth must be below half the period");
  const std::uint32_t width = input.levels.width();
  const std::uint32_t height = input.levels.height();
  // The height is widened before multiplying, so the product cannot wrap in 32 bits and slip under
  // the limit.
  if (std::uint64_t{height} * settings.period > kMaxStoreEntries) {
    return "a period of " + std::to_string(settings.period) + " is too wide for a picture of " +
           std::to_string(height) + " lines";
  }
  // A map exactly one period wide passes.
  if (width < settings.period) return narrow_depth_map(width, settings.period, false);
  const IndexedPicture* rows = nullptr;
  if (pattern != nullptr) {
    // `rows` points into the caller's pattern without copying it, and stays null for random dots,
    // which later code uses to tell the two cases apart.
    rows = pattern->screen && classic_run(input, settings) ? &*pattern->screen : &pattern->picture;
    if (rows->width < settings.period) return narrow_pattern(rows->width, settings.period);
    // The row lookup below takes y modulo this height, so zero would divide by zero.
    if (rows->height == 0) return std::string("a pattern of no pixels");
  }

  IndexedPicture out;
  engine::stereo::RandomSource random(settings.seed);
  engine::stereo::PatternStore store;
  if (!store.allocate(height, settings.period)) return std::string(kNotEnoughMemory);
  if (rows != nullptr) {
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::size_t from = std::size_t{y % rows->height} * rows->width;
      for (std::uint32_t x = 0; x < settings.period; ++x) store.at(y, x) = rows->indices[from + x];
    }
    out.colours = rows->colours;
    out.pcx_header = rows->pcx_header;
  } else {
    fill_random(store, random, 16, threads);
    // The depth picture's palette and header travel together, and only for random dots in colour;
    // a pattern brings its own.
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
  // write each line's colours over its own depth values. Otherwise the picture gets
  // its own memory next to the levels.
  const bool in_place = input.levels.narrow().empty() && band == 0;
  try {
    if (in_place) {
      out.indices = input.levels.take_wide();
    } else {
      out.indices.assign(std::size_t{width} * out.height, 0);
    }
  } catch (const std::bad_alloc&) {
    return std::string(kNotEnoughMemory);
  }

  // Levels run from 0 to settings.depth, which makes depth + 1 of them: 26 for a depth of 25.
  const engine::stereo::Settings generator{static_cast<std::uint16_t>(settings.period), settings.cross_eyed, 1,
                                           static_cast<std::uint16_t>(settings.depth + 1)};
  // The span skips the band: at width 640 with a band of 15 lines it starts at entry 9600 and
  // still covers width x height pixels.
  const std::span<std::uint16_t> colours(out.indices.data() + std::size_t{width} * band, pixels);
  // Here the depth view and the output are the same memory, so out.indices holds depths until the
  // pass overwrites them.
  if (in_place) {
    const engine::stereo::DepthPicture<std::uint16_t> depth{colours, width, height};
    run_pass(generator, store, depth, colours, random, threads);
  } else if (!input.levels.narrow().empty()) {
    const engine::stereo::DepthPicture<std::uint8_t> depth{input.levels.narrow(), width, height};
    run_pass(generator, store, depth, colours, random, threads);
  } else {
    const engine::stereo::DepthPicture<std::uint16_t> depth{input.levels.wide(), width, height};
    run_pass(generator, store, depth, colours, random, threads);
  }
  // The depth views above may point into the levels, so this has to follow the pass.
  input.levels.release();
  if (band != 0) draw_guides(out, settings.period, band);
  return out;
}

}  // namespace make_core
