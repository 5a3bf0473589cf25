// The linked method over a depth map: line by line through one Linker, colours from
// the random stream or the pattern, then the guide band.
#include "alz/linked_make.h"

#include <new>
#include <optional>
#include <vector>

#include "make/parameters.h"
#include "make/pattern.h"
#include "engine/stereo/random.h"
#include "linked/colours.h"
#include "linked/links.h"

namespace alz {

unsigned far_separation(const LinkedMakeSettings& settings) {
  linked::Settings whole = settings.geometry;
  whole.oversample = 1;
  return static_cast<unsigned>(linked::separation(whole, 0));
}

std::string linked_parameters_text(const LinkedMakeSettings& s) {
  return make_core::parameters_text(make_core::LinkedParameters{s.geometry.eye_px, s.geometry.mu, s.geometry.oversample, s.seed});
}

Outcome<IndexedPicture> make_linked_stereogram(std::span<const std::uint8_t> depth_bytes,
                                               const IndexedPicture* pattern, const LinkedMakeSettings& settings) {
  if (const auto problem = linked::check(settings.geometry); problem != linked::Problem::None) {
    return std::string(linked::describe(problem));
  }
  if (pattern != nullptr && (pattern->width == 0 || pattern->height == 0)) {
    return std::string("a pattern of no pixels");
  }
  auto read = read_depth(depth_bytes, linked::kNearest);
  if (!read.ok()) return read.reason();
  DepthInput& input = read.value();
  const std::uint32_t width = input.levels.width();
  const std::uint32_t height = input.levels.height();

  IndexedPicture out;
  if (pattern != nullptr) {
    out.colours = pattern->colours;
    out.pcx_header = pattern->pcx_header;
  } else if (input.pcx_header && !settings.grey) {
    out.colours = input.pcx_palette;
    out.pcx_header = input.pcx_header;
  } else {
    out.colours = make_core::random_colours(settings.grey);
  }

  const unsigned separation = far_separation(settings);
  const unsigned band = settings.guides ? make_core::guide_band_height(separation) : 0;
  out.width = width;
  out.height = height + band;
  linked::Linker linker(settings.geometry, width);
  if (linker.problem() != linked::Problem::None) return std::string(linked::describe(linker.problem()));
  std::vector<std::uint16_t> depth(width);
  std::vector<std::uint16_t> samples;
  try {
    out.indices.assign(std::size_t{width} * out.height, 0);
    samples.resize(linker.samples());
  } catch (const std::bad_alloc&) {
    return std::string("out of memory");
  }

  engine::stereo::RandomSource random(settings.seed);
  auto draw = [&random](std::uint16_t n) { return random.below(n); };
  linked::RandomColours<decltype(draw)> random_colour(draw, 16);
  std::optional<linked::Pattern> pattern_colour;
  if (pattern != nullptr) pattern_colour.emplace(pattern->indices, pattern->width, pattern->height);

  const int n = settings.geometry.oversample;
  for (std::uint32_t y = 0; y < height; ++y) {
    input.levels.row(y, depth);
    linker.link(depth);
    const std::span<std::uint16_t> row(out.indices.data() + std::size_t{width} * (band + y), width);
    if (pattern_colour) {
      linked::colour_samples(linker.same(), n, [&](std::size_t x) { return (*pattern_colour)(y, x); }, samples);
    } else {
      linked::colour_samples(linker.same(), n, random_colour, samples);
    }
    linked::reduce(samples, n, row);
  }
  input.levels.release();
  if (band != 0) make_core::draw_guides(out, separation, band);
  return out;
}

}  // namespace alz
