/*
 * Builds random-dot lines whose colours repeat at a distance of the period less the level. Each
 * line draws its own pattern, then edits a working copy as the level changes, reading one entry
 * per pixel. The picture maker cuts the levels into rows and joins their lines in order.
 */
#include "line_maker.h"

#include <cstddef>

namespace reveal_testing {

std::vector<std::uint16_t> make_line(const std::vector<std::uint16_t>& levels, int period, int colours,
                                     std::mt19937& random) {
  std::uniform_int_distribution<int> colour(0, colours - 1);
  // The pattern and, past it, the entries that lie beyond the period at the start.
  std::vector<std::uint16_t> pattern(2 * static_cast<std::size_t>(period));
  for (auto& p : pattern) p = static_cast<std::uint16_t>(colour(random));
  std::vector<std::uint16_t> table = pattern;
  table.resize(table.size() + static_cast<std::size_t>(period));
  // Kept at the period minus the current level, so levels must stay below the period: period 10 at
  // level 3 leaves 7 entries.
  int length = period;  // the period: entries 0 to length - 1
  int j = 0;            // the position
  int previous = 0;
  std::vector<std::uint16_t> line(levels.size());
  for (std::size_t x = 0; x < levels.size(); ++x) {
    const int level = levels[x];
    if (level > previous) {  // remove k entries at j
      const int k = level - previous;
      for (int i = j; i < length; ++i) table[static_cast<std::size_t>(i)] = table[static_cast<std::size_t>(i + k)];
      length -= k;
    } else if (level < previous) {  // make room for k new entries at j
      const int k = previous - level;
      // Runs from the top down because source and target overlap; going upwards would overwrite
      // entries not yet moved.
      for (int i = length; i > j; --i) table[static_cast<std::size_t>(i + k)] = table[static_cast<std::size_t>(i)];
      length += k;
      const int from = std::uniform_int_distribution<int>(0, period - k - 1)(random);
      for (int i = 0; i < k; ++i) table[static_cast<std::size_t>(j + i)] = pattern[static_cast<std::size_t>(from + i)];
    }
    previous = level;
    line[x] = table[static_cast<std::size_t>(j)];
    ++j;
    if (j >= length) j -= length;
  }
  return line;
}

std::vector<std::uint16_t> make_picture(const std::vector<std::uint16_t>& levels, int width, int period, int colours,
                                        unsigned seed) {
  // One generator runs on through the rows, so each draws fresh colours while the seed fixes the
  // whole picture.
  std::mt19937 random(seed);
  std::vector<std::uint16_t> picture;
  picture.reserve(levels.size());
  // Needs a positive width that divides the number of levels, or the last row would read past
  // their end.
  for (std::size_t start = 0; start < levels.size(); start += static_cast<std::size_t>(width)) {
    const std::vector<std::uint16_t> row(levels.begin() + static_cast<std::ptrdiff_t>(start),
                                         levels.begin() + static_cast<std::ptrdiff_t>(start) + width);
    const auto line = make_line(row, period, colours, random);
    picture.insert(picture.end(), line.begin(), line.end());
  }
  return picture;
}

}  // namespace reveal_testing
