// An independent model of the linked method for the tests: the separation and the
// hidden-surface rule worked out from the viewing geometry, every pair of a line
// gathered into groups by a plain union-find, and a seedable random draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "linked/links.h"
#include "linked/settings.h"

namespace linked_testing {

/// A 32-bit linear congruential draw (state x 22695477 + 1, output bits 16 to 30,
/// scaled as (v x n) >> 15) that counts its calls.
struct TestDraw {
  std::uint32_t state = 1;
  std::size_t calls = 0;
  std::uint16_t operator()(std::uint16_t n);
};

/// A line built from runs of {length, depth}.
std::vector<std::uint16_t> runs(std::initializer_list<std::pair<std::size_t, std::uint16_t>> pieces);

/// `width` depths rising (or falling) evenly from `from` to `to`.
std::vector<std::uint16_t> ramp(std::size_t width, std::uint16_t from, std::uint16_t to);

/// `width` depths drawn uniformly from `low` to `high` with a fixed seed.
std::vector<std::uint16_t> noise(std::size_t width, std::uint32_t seed, std::uint16_t low, std::uint16_t high);

/// The separation in samples from where the two lines of sight of a point cross the
/// screen: the eyes stand one unit in front of the screen, the far plane one unit
/// behind it and the near plane mu in front of the far plane.
std::size_t model_separation(const linked::Settings& settings, std::uint16_t depth);

/// Whether both eyes see the point at sample x, by following each line of sight over
/// every sample of the line (depth repeated over each pixel's samples).
bool model_seen(std::span<const std::uint16_t> depth, const linked::Settings& settings, std::size_t x);

/// Every pair the method keeps for the line, by the model's own rules.
std::vector<linked::Pair> model_pairs(std::span<const std::uint16_t> depth, const linked::Settings& settings);

/// For every one of `samples` samples, the lowest sample of its group once the pairs
/// are joined (a plain union-find).
std::vector<std::size_t> model_group_starts(std::size_t samples, std::span<const linked::Pair> pairs);

/// The same from a same[] array: where following it from each sample ends.
std::vector<std::size_t> group_starts(std::span<const std::uint32_t> same);

/// The samples of a same[] array that point at themselves.
std::vector<std::size_t> free_samples(std::span<const std::uint32_t> same);

/// The numbers from `first` to `last` inclusive.
std::vector<std::size_t> span_of(std::size_t first, std::size_t last);

}  // namespace linked_testing
