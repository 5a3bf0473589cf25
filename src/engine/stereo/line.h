// The line generator and the picture pass.
//
// A line is coloured left to right from the period table, read cyclically with the
// period of length period_length() = period - points_per_level x level. Where the depth level changes, the
// table is edited at the current position: a rise of s levels removes
// points_per_level x s entries, a fall inserts that many, taken at a random place of
// the line's own pattern (the source table), with one draw. Each line starts afresh
// from its pattern row and the row after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/stereo/pattern.h"
#include "engine/stereo/random.h"
#include "engine/surface/surface.h"

namespace engine::stereo {

/// A depth value of a depth line: 0 to levels - 1.
using Depth = std::uint16_t;

struct Settings {
  std::uint16_t period = 0;            // pattern width: the period at level 0
  bool inverted = false;               // the level of depth value v is levels - 1 - v
  std::uint16_t points_per_level = 1;  // entries inserted or removed per level of change
  std::uint16_t levels = 16;           // depth values 0 to levels - 1

  /// The settings a generator works with: a pattern, at least one level and one
  /// point a level. Other settings make lines that are left as they are.
  bool valid() const { return period >= 1 && levels >= 1 && points_per_level >= 1; }
  /// The deepest level that keeps a period of at least 1: levels - 1 when period is
  /// larger than the largest change, as in every classic run. Deeper levels act as
  /// this one.
  unsigned top_level() const {
    const unsigned deepest = levels >= 1 ? levels - 1u : 0u;
    const unsigned reachable = (period >= 1 && points_per_level >= 1) ? (period - 1u) / points_per_level : 0u;
    return deepest < reachable ? deepest : reachable;
  }
  /// Entries inserted or removed by a change from level 0 to the top level.
  unsigned largest_change() const { return top_level() * points_per_level; }
  /// Entries of the period table and of the source table.
  std::size_t table_size() const;
};

/// Draws that generating this depth line takes: one per fall of the level (of the
/// level as the top level bounds it).
std::size_t draws_for_line(const Settings& settings, std::span<const Depth> depth);
/// The same for a line of 8-bit depth values.
std::size_t draws_for_line(const Settings& settings, std::span<const std::uint8_t> depth);

/// The same for row `row` of a depth picture, its colours read as depth values.
std::size_t draws_for_row(const Settings& settings, const Surface& depth, int row);

class LineGenerator {
 public:
  /// A generator for `settings`; both tables start as 0. Valid settings make every
  /// depth line work; others work for lines whose level changes stay below the
  /// shortest period they reach.
  LineGenerator() : LineGenerator(Settings{}) {}
  explicit LineGenerator(const Settings& settings);

  const Settings& settings() const { return settings_; }

  std::span<Colour> period() { return period_; }
  std::span<const Colour> period() const { return period_; }
  std::span<Colour> source() { return source_; }
  std::span<const Colour> source() const { return source_; }
  unsigned period_length() const { return period_length_; }
  void set_period_length(unsigned length) { period_length_ = length; }

  /// The start of line `row`: the period is the full period, and both tables take 2 x period store
  /// entries from the start of that row on.
  void start(const PatternStore& store, std::size_t row);

  /// Fills period positions begin to end - 1 (end > begin) with source entries r to
  /// r + end - begin - 1, where r = below(period - (end - begin)): one draw.
  void fill(unsigned begin, unsigned end, RandomSource& random);

  /// Inserts `count` entries at position begin: positions period_length() down to begin + 1 move
  /// up by count, period_length() grows and begin onwards is filled by fill(). The old entry at
  /// begin is overwritten; the position just past the new run keeps its entry.
  void insert(unsigned begin, unsigned count, RandomSource& random);

  /// Removes `count` entries at position begin: positions begin up to period_length() - 1 take
  /// the entries that many places further on, and period_length() shrinks.
  void remove(unsigned begin, unsigned count);

  /// Generates a line from its depth values into `colours` (the same length) with
  /// the pattern of store row `row`.
  void make_line(const PatternStore& store, std::size_t row, std::span<const Depth> depth,
                 std::span<Colour> colours, RandomSource& random);
  /// The same from 8-bit depth values.
  void make_line(const PatternStore& store, std::size_t row, std::span<const std::uint8_t> depth,
                 std::span<Colour> colours, RandomSource& random);
  /// The same with `line` holding the depth values on entry and the colours on
  /// return: each value is read just before its pixel takes its colour.
  void make_line_in_place(const PatternStore& store, std::size_t row, std::span<Colour> line, RandomSource& random);

  /// The same on row `row` of `picture` in place: each pixel's colour is read as its
  /// depth value just before the pixel takes its colour from the period table. A
  /// row outside the picture is left alone and takes no draw.
  void make_row(const PatternStore& store, Surface& picture, int row, RandomSource& random);

 private:
  template <bool Inverted, typename Line>
  void run(Line& line, RandomSource& random);
  template <typename Line>
  void run_line(const PatternStore& store, std::size_t row, Line& line, RandomSource& random);

  Settings settings_;
  unsigned period_length_ = 0;
  std::vector<Colour> period_;   // the period table
  std::vector<Colour> source_;   // the source table: the line's pattern
};

/// Calls line(y) for every line of a picture `height` lines high, in the pass order:
/// with L the smallest even number not below height, for i from 0 to L, odd i gives
/// line i and even i gives line L - i; numbers of height or more are left out. The
/// odd lines go down the picture, the even lines come up, interleaved.
template <typename F>
void for_each_line(int height, F&& line) {
  if (height <= 0) return;
  const int last = height + (height & 1);
  for (int i = 0; i <= last; ++i) {
    const int y = (i & 1) ? i : last - i;
    if (y < height) line(y);
  }
}

/// Turns the depth picture into the stereogram in place, line by line in the pass
/// order, with the generator's settings.
void make_picture(LineGenerator& generator, const PatternStore& store, Surface& picture, RandomSource& random);

}  // namespace engine::stereo
