/*
 * Measures how much more often neighbouring pixels share a colour inside the hidden shape than
 * outside it. giveaway() takes the most common depth as the background, then passes over the
 * pixels once, handing each pair of neighbours to one of two tallies, downward or rightward. A
 * tally keeps its counts per row, because its result() needs both the totals and the measure with
 * each row left out, from which the standard error comes.
 */
#include "reveal/giveaway.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace reveal {

// A side without pairs has a share of 0 that means nothing, so no difference is taken from it.
double Sameness::points() const {
  if (inside_pairs == 0 || outside_pairs == 0) return 0.0;
  return (inside - outside) * 100.0;
}

namespace {

std::uint16_t most_common(std::span<const std::uint16_t> depth) {
  std::vector<std::uint32_t> count(65536, 0);
  for (const std::uint16_t d : depth) ++count[d];
  // max_element returns the first of equal maxima, so the smaller depth wins a tie.
  return static_cast<std::uint16_t>(std::max_element(count.begin(), count.end()) - count.begin());
}

// Adds the pair (a, b) of neighbours to the counts of the side both lie on, kept
// row by row for the jackknife.
struct Tally {
  // Index 0 is outside the shape and 1 inside, so the `inside` flag itself serves as the index.
  struct Counts {
    std::int64_t pairs[2] = {0, 0};
    std::int64_t same[2] = {0, 0};
  };
  std::vector<Counts> rows;
  Counts total;

  explicit Tally(std::size_t height) : rows(height) {}
  void add(std::size_t row, bool inside_a, bool inside_b, bool same_colour) {
    if (inside_a != inside_b) return;
    ++rows[row].pairs[inside_a];
    rows[row].same[inside_a] += same_colour;
  }

  static double share(std::int64_t same, std::int64_t pairs) {
    return pairs == 0 ? 0.0 : static_cast<double>(same) / static_cast<double>(pairs);
  }

  // Call once, after the last add(): the rows are summed into `total`, which is not reset first.
  Sameness result() {
    for (const Counts& r : rows) {
      for (int side = 0; side < 2; ++side) {
        total.pairs[side] += r.pairs[side];
        total.same[side] += r.same[side];
      }
    }
    Sameness s;
    s.outside_pairs = total.pairs[0];
    s.inside_pairs = total.pairs[1];
    s.outside = share(total.same[0], total.pairs[0]);
    s.inside = share(total.same[1], total.pairs[1]);
    // Returning here leaves the error at 0: one row cannot be left out and still leave a measure.
    if (rows.size() < 2 || s.inside_pairs == 0 || s.outside_pairs == 0) return s;
    // The measure with each row left out in turn; a row that holds all of a side's
    // pairs leaves that side empty and the measure 0, as points() has it.
    std::vector<double> left_out;
    left_out.reserve(rows.size());
    for (const Counts& r : rows) {
      const std::int64_t in = total.pairs[1] - r.pairs[1], out = total.pairs[0] - r.pairs[0];
      left_out.push_back(in == 0 || out == 0 ? 0.0 : share(total.same[1] - r.same[1], in) - share(total.same[0] - r.same[0], out));
    }
    double mean = 0.0;
    for (const double v : left_out) mean += v;
    mean /= static_cast<double>(left_out.size());
    double sum = 0.0;
    for (const double v : left_out) sum += (v - mean) * (v - mean);
    const auto n = static_cast<double>(left_out.size());
    // Left-out measures of 0.10 and 0.14 have mean 0.12 and squares summing to 0.0008; half of
    // that has the root 0.02, an error of 2 points.
    s.error = 100.0 * std::sqrt((n - 1.0) / n * sum);
    return s;
  }
};

}  // namespace

Giveaway giveaway(const Picture& picture, std::span<const std::uint16_t> depth) {
  const auto w = static_cast<std::size_t>(picture.width);
  if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() != w * static_cast<std::size_t>(picture.height) ||
      depth.size() != picture.pixels.size()) {
    throw std::invalid_argument("the picture and the depth map differ in size");
  }
  const std::uint16_t background = most_common(depth);
  Giveaway result;
  Tally vertical(static_cast<std::size_t>(picture.height)), horizontal(static_cast<std::size_t>(picture.height));
  const auto& p = picture.pixels;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const bool inside = depth[i] != background;
    result.inside_pixels += inside;
    const std::size_t row = i / w;
    // The last pixel of a row has no right neighbour: i + 1 would be the first pixel of the next
    // row.
    if (i % w + 1 < w) horizontal.add(row, inside, depth[i + 1] != background, p[i] == p[i + 1]);
    // Skips the bottom row. The pair is filed under its upper pixel's row, so leaving out a row
    // drops the pairs that start in it, not those reaching down into it.
    if (i + w < p.size()) vertical.add(row, inside, depth[i + w] != background, p[i] == p[i + w]);
  }
  result.vertical = vertical.result();
  result.horizontal = horizontal.result();
  return result;
}

}  // namespace reveal
