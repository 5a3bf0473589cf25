#include "reveal/giveaway.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace reveal {

double Sameness::points() const {
  if (inside_pairs == 0 || outside_pairs == 0) return 0.0;
  return (inside - outside) * 100.0;
}

namespace {

std::uint16_t most_common(std::span<const std::uint16_t> depth) {
  std::vector<std::uint32_t> count(65536, 0);
  for (const std::uint16_t d : depth) ++count[d];
  return static_cast<std::uint16_t>(std::max_element(count.begin(), count.end()) - count.begin());
}

// Adds the pair (a, b) of neighbours to the counts of the side both lie on.
struct Tally {
  std::int64_t pairs[2] = {0, 0};
  std::int64_t same[2] = {0, 0};
  void add(bool inside_a, bool inside_b, bool same_colour) {
    if (inside_a != inside_b) return;
    ++pairs[inside_a];
    same[inside_a] += same_colour;
  }
  Sameness result() const {
    Sameness s;
    s.outside_pairs = pairs[0];
    s.inside_pairs = pairs[1];
    if (pairs[0] != 0) s.outside = static_cast<double>(same[0]) / static_cast<double>(pairs[0]);
    if (pairs[1] != 0) s.inside = static_cast<double>(same[1]) / static_cast<double>(pairs[1]);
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
  Tally vertical, horizontal;
  const auto& p = picture.pixels;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const bool inside = depth[i] != background;
    result.inside_pixels += inside;
    if (i % w + 1 < w) horizontal.add(inside, depth[i + 1] != background, p[i] == p[i + 1]);
    if (i + w < p.size()) vertical.add(inside, depth[i + w] != background, p[i] == p[i + w]);
  }
  result.vertical = vertical.result();
  result.horizontal = horizontal.result();
  return result;
}

}  // namespace reveal
