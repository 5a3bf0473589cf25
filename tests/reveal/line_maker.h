// A line maker for the decoder's tests: the period table read cyclically, as the
// program's generator reads it, but for any width, period, depth and number of
// colours. A rise of k removes the k entries at the position, a fall of k overwrites
// the entry there with k entries copied from a random place of the line's pattern and
// keeps the slot after them; the first pixel sits at level 0 before it is read.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace reveal_testing {

/// One line of colours for `levels` (each 0 to depth < period), with a pattern of
/// `period` random colours below `colours` from `random`.
std::vector<std::uint16_t> make_line(const std::vector<std::uint16_t>& levels, int period, int colours,
                                     std::mt19937& random);

/// A whole picture, line by line, from row-major `levels`.
std::vector<std::uint16_t> make_picture(const std::vector<std::uint16_t>& levels, int width, int period, int colours,
                                        unsigned seed);

}  // namespace reveal_testing
