// The picture pass over depth lines held anywhere: the caller hands each line's depth
// values to the generator and takes its colours back, so a picture of any size is
// made without a surface and without holding it at the generator's 16-bit width.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engine/stereo/line.h"
#include "engine/stereo/pattern.h"
#include "engine/stereo/random.h"

namespace engine::stereo {

/// Makes a picture `width` x `height` pixels in the pass order (for_each_line), with
/// store row y as the pattern of line y and one random source for the whole pass.
/// `depth_row(y, values)` fills the `width` depth values of line y (0 to levels - 1);
/// `take_row(y, colours)` receives the `width` colours of line y. Each is called once
/// per line, depth_row just before take_row of the same line. With the classic
/// settings and store this is the picture that make_picture gives on a surface.
template <typename DepthRow, typename TakeRow>
void make_picture_lines(const Settings& settings, const PatternStore& store, std::size_t width, int height,
                        RandomSource& random, DepthRow&& depth_row, TakeRow&& take_row) {
  LineGenerator generator(settings);
  std::vector<Depth> depth(width);
  std::vector<Colour> colours(width);
  for_each_line(height, [&](int y) {
    depth_row(y, std::span<Depth>(depth));
    generator.make_line(store, static_cast<std::size_t>(y), depth, colours, random);
    take_row(y, std::span<const Colour>(colours));
  });
}

}  // namespace engine::stereo
