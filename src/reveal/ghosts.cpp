/*
 * Counts the pixels at which a picture repeats at the separation of some other surface close by on
 * the same line. Each line is handled alone, and on it each candidate level in turn: the level's
 * surface is located, the pairs at its shift are compared, and long enough runs of matches are
 * kept. A kept pixel is flagged when its own level is not near the candidate but that of a pixel
 * within reach is. The flags gather over all levels of a line, so a pixel counts once however many
 * surfaces repeat there.
 */
#include "reveal/ghosts.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace reveal {

Ghosts ghost_repeats(const Picture& picture, std::span<const std::uint16_t> truth, int far_shift, PairPlace place,
                     int window) {
  const auto w = static_cast<std::size_t>(picture.width);
  if (picture.width <= 0 || picture.height < 0 || picture.pixels.size() != w * static_cast<std::size_t>(picture.height) ||
      truth.size() != picture.pixels.size()) {
    throw std::invalid_argument("the picture and the true levels differ in size");
  }
  if (far_shift < 1) throw std::invalid_argument("the far shift must be at least 1");
  if (window < 1) throw std::invalid_argument("the window must be at least 1");
  const auto p = static_cast<std::size_t>(far_shift);
  const std::size_t reach = 2 * p;

  std::int64_t ghosts = 0;
  std::vector<std::uint8_t> ghost(w), repeats(w), covered(w);
  std::vector<std::uint32_t> near_count(w + 1);  // pixels with a true level within one of l, up to x
  for (int y = 0; y < picture.height; ++y) {
    const auto row = picture.row(y);
    const auto want = truth.subspan(static_cast<std::size_t>(y) * w, w);
    const std::uint16_t top = *std::max_element(want.begin(), want.end());
    std::fill(ghost.begin(), ghost.end(), 0);
    // One level past the line's highest is still within one of it, so it is tried too; staying
    // below far_shift keeps the shift at 1 or more.
    for (int level = 0; level <= top + 1 && level < far_shift; ++level) {
      // Where a surface within one of this level lies on the line.
      for (std::size_t x = 0; x < w; ++x) {
        const int d = static_cast<int>(want[x]) - level;
        // A running count: near_count[b] - near_count[a] is the number of such pixels in [a, b),
        // so the reach test below needs no scan.
        near_count[x + 1] = near_count[x] + (d >= -1 && d <= 1 ? 1 : 0);
      }
      if (near_count[w] == 0) continue;
      // Centres whose pair at this level's shift repeats, and the runs of them at
      // least a window long.
      const std::size_t s = p - static_cast<std::size_t>(level);
      for (std::size_t x = 0; x < w; ++x) {
        // With a shift of 5, centre 10 compares pixels 8 and 13; read at the right end it compares
        // 5 and 10.
        const std::size_t back = place == PairPlace::centred ? s / 2 : s;
        // `x >= back` has to come first, since the unsigned difference would wrap.
        repeats[x] = x >= back && x - back + s < w && row[x - back] == row[x - back + s];
      }
      std::fill(covered.begin(), covered.end(), 0);
      for (std::size_t x = 0; x < w;) {
        if (!repeats[x]) {
          ++x;
          continue;
        }
        std::size_t end = x;
        while (end < w && repeats[end]) ++end;
        // The whole run is marked, not just its middle: with a window of 8, a run of 7 marks
        // nothing and a run of 9 marks all 9.
        if (end - x >= static_cast<std::size_t>(window)) std::fill(covered.begin() + static_cast<std::ptrdiff_t>(x), covered.begin() + static_cast<std::ptrdiff_t>(end), 1);
        x = end;
      }
      for (std::size_t x = 0; x < w; ++x) {
        if (!covered[x] || ghost[x]) continue;
        const int d = static_cast<int>(want[x]) - level;
        if (d >= -1 && d <= 1) continue;
        const std::size_t from = x >= reach ? x - reach : 0;
        const std::size_t to = std::min(w, x + reach + 1);
        if (near_count[to] != near_count[from]) ghost[x] = 1;
      }
    }
    for (std::size_t x = 0; x < w; ++x) ghosts += ghost[x];
  }
  Ghosts g;
  g.pixels = ghosts;
  g.share = truth.empty() ? 0.0 : static_cast<double>(ghosts) / static_cast<double>(truth.size());
  return g;
}

}  // namespace reveal
