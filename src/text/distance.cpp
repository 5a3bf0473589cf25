// The separable squared Euclidean distance transform.
#include "text/distance.h"

#include <stdexcept>

namespace text_depth {

void squared_distances_1d(std::span<const double> f, std::span<double> out) {
  const std::size_t n = f.size();
  if (out.size() != n) throw std::invalid_argument("squared_distances_1d: sizes differ");
  if (n == 0) return;
  // The parabolas of the lower envelope (their vertices v) and the boundaries z
  // between them; parabolas of kFar height never enter it.
  std::vector<std::size_t> v(n);
  std::vector<double> z(n + 1);
  std::size_t k = 0;
  // Leading kFar entries are skipped so that the envelope starts with a real parabola; when there
  // is none, the whole output is kFar.
  std::size_t first = 0;
  while (first < n && f[first] >= kFar) ++first;
  if (first == n) {
    for (auto& d : out) d = kFar;
    return;
  }
  v[0] = first;
  z[0] = -kFar;
  z[1] = kFar;
  for (std::size_t q = first + 1; q < n; ++q) {
    if (f[q] >= kFar) continue;
    const auto dq = static_cast<double>(q);
    double s;
    for (;;) {
      const auto dv = static_cast<double>(v[k]);
      // The abscissa where the parabolas at q and v[k] cross. With f = 0 at both 0 and 4, s = 16 /
      // 8 = 2, the midpoint.
      s = ((f[q] + dq * dq) - (f[v[k]] + dv * dv)) / (2.0 * (dq - dv));
      if (s > z[k] || k == 0) break;
      // The new parabola overtakes v[k] before v[k]'s own range begins, so v[k] is nowhere lowest
      // and is dropped.
      --k;
    }
    if (s <= z[k]) {
      // Only when k is 0: the new parabola is below the first everywhere it matters.
      v[0] = q;
      z[1] = kFar;
      continue;
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = kFar;
  }
  // Parabola k is lowest from z[k] to z[k + 1]. As q rises, k moves only forward, and the last
  // boundary, kFar, stops the search.
  k = 0;
  for (std::size_t q = 0; q < n; ++q) {
    while (z[k + 1] < static_cast<double>(q)) ++k;
    const double d = static_cast<double>(q) - static_cast<double>(v[k]);
    out[q] = d * d + f[v[k]];
  }
}

std::vector<double> squared_distances(std::span<const std::uint8_t> feature, std::uint32_t width,
                                      std::uint32_t height) {
  const std::size_t w = width, h = height;
  if (feature.size() != w * h) throw std::invalid_argument("squared_distances: the mask is not width x height");
  std::vector<double> grid(w * h);
  for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = feature[i] != 0 ? 0.0 : kFar;
  std::vector<double> line(std::max(w, h)), done(std::max(w, h));
  // Columns go first. One without a feature stays at kFar, and the row pass then leaves its
  // entries out of the envelope.
  for (std::size_t x = 0; x < w; ++x) {
    for (std::size_t y = 0; y < h; ++y) line[y] = grid[y * w + x];
    squared_distances_1d(std::span(line).first(h), std::span(done).first(h));
    for (std::size_t y = 0; y < h; ++y) grid[y * w + x] = done[y];
  }
  for (std::size_t y = 0; y < h; ++y) {
    const std::span<double> row(grid.data() + y * w, w);
    // The row is copied out because the transform writes its result over the grid while it still
    // reads its input.
    std::copy(row.begin(), row.end(), line.begin());
    squared_distances_1d(std::span(line).first(w), row);
  }
  for (auto& d : grid) {
    if (d >= kFar) d = kFar;
  }
  return grid;
}

}  // namespace text_depth
