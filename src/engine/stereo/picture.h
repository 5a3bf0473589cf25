// The picture pass over arrays: a picture of depth values, width x height and
// row-major, becomes colour indices, line by line in the pass order (see
// for_each_line), every line drawing from one random source.
//
// The draws a line takes follow from its own depth values (one per fall), so the
// random state at the start of every line can be had without generating the lines
// before it: count each line's draws, add them up in the pass order, and jump a copy
// of the start state on by that many steps. Lines then can be made in any order, or
// on several cores at once, and give the same picture as the pass. The pieces here
// do that on the calling thread alone; engine/parallel spreads them over threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "engine/stereo/line.h"
#include "engine/stereo/pattern.h"
#include "engine/stereo/random.h"

namespace engine::stereo {

/// Depth values of a whole picture, row after row, 8 or 16 bits each.
template <typename Value>
struct DepthPicture {
  std::span<const Value> values;
  std::size_t width = 0;
  std::size_t height = 0;

  /// True when the values hold width x height entries exactly, and the picture is
  /// within the pass's reach (lines are numbered by int, pixels of a line by unsigned).
  bool consistent() const {
    if (height > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        width > std::numeric_limits<unsigned>::max()) {
      return false;
    }
    return height == 0 ? values.empty() : (width != 0 && values.size() / width == height && values.size() % width == 0);
  }
  std::span<const Value> row(std::size_t y) const { return values.subspan(y * width, width); }
};

/// The pass on the calling thread: `colours` (width x height entries, which may be
/// the very memory of 16-bit depth values) receives the picture, and `random` ends in
/// the state the pass leaves. Nothing is done when the sizes do not match.
void make_picture(const Settings& settings, const PatternStore& store, DepthPicture<std::uint8_t> depth,
                  std::span<Colour> colours, RandomSource& random);
void make_picture(const Settings& settings, const PatternStore& store, DepthPicture<std::uint16_t> depth,
                  std::span<Colour> colours, RandomSource& random);

/// draws[y] = draws_for_line of rows first to first + draws.size() - 1.
void count_line_draws(const Settings& settings, DepthPicture<std::uint8_t> depth, std::size_t first,
                      std::span<std::uint64_t> draws);
void count_line_draws(const Settings& settings, DepthPicture<std::uint16_t> depth, std::size_t first,
                      std::span<std::uint64_t> draws);

/// Turns the draws of every line (indexed by line) into the draws taken before each
/// line in the pass order, in place, and returns the draws of the whole pass.
std::uint64_t draws_before_lines(std::span<std::uint64_t> draws);

/// Makes lines first to first + count - 1, line y from the state `start` jumped on by
/// draws_before[y] steps, with `generator` (whose settings are the pass's). The
/// colours may again be the memory of 16-bit depth values; each line reads only its
/// own depth row and writes only its own colour row.
void make_lines(LineGenerator& generator, const PatternStore& store, DepthPicture<std::uint8_t> depth,
                std::span<Colour> colours, std::span<const std::uint64_t> draws_before, RandomSource start,
                std::size_t first, std::size_t count);
void make_lines(LineGenerator& generator, const PatternStore& store, DepthPicture<std::uint16_t> depth,
                std::span<Colour> colours, std::span<const std::uint64_t> draws_before, RandomSource start,
                std::size_t first, std::size_t count);

/// Fills store entries first to first + count - 1 (row-major) with below(colours),
/// entry i from the state `start` jumped on by i steps: fill_random in pieces.
void fill_random_entries(PatternStore& store, RandomSource start, std::uint16_t colours, std::size_t first,
                         std::size_t count);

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
