// The pattern store: `width` colours for each of `rows` lines, row-major. A line's
// generator reads its own row and the next one; entries past the store's end read
// as colour 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/stereo/random.h"
#include "engine/surface/surface.h"

namespace engine::stereo {

/// A colour index of a pattern or of a generated line.
using Colour = std::uint16_t;

class PatternStore {
 public:
  PatternStore() = default;

  /// Obtains rows x width entries, all 0. False when the memory cannot be had; the
  /// store is then empty.
  bool allocate(std::size_t rows, std::size_t width);

  std::size_t rows() const { return rows_; }
  std::size_t width() const { return width_; }
  bool empty() const { return entries_.empty(); }

  std::span<Colour> entries() { return entries_; }
  std::span<const Colour> entries() const { return entries_; }
  Colour& at(std::size_t row, std::size_t x) { return entries_[row * width_ + x]; }
  Colour at(std::size_t row, std::size_t x) const { return entries_[row * width_ + x]; }

  /// Fills the store row by row with draws below(colours): rows x width draws.
  void fill_random(RandomSource& random, std::uint16_t colours = 16);

  /// Fills the store from a picture: entry (y, x) is the colour of pixel (x, y).
  /// The picture must be at least width x rows pixels.
  void fill_from(const Surface& picture);

  /// Entries begin to end - 1 of `table` receive store entries row x width + i; those
  /// past the end of the store receive colour 0.
  void copy_into(std::span<Colour> table, std::size_t row, std::size_t begin, std::size_t end) const;

 private:
  std::size_t rows_ = 0;
  std::size_t width_ = 0;
  std::vector<Colour> entries_;
};

}  // namespace engine::stereo
