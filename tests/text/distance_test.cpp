/*
 * Checks the squared distance transform against plain searches that try every candidate. The
 * two-dimensional tests pass a byte mask in row-major order with its width and height and compare
 * the whole result, where kFar stands for no feature at all. The one-dimensional test calls the
 * function that takes arbitrary starting heights instead of a mask.
 */
#include "text/distance.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using text_depth::kFar;

/// The squared distance to the nearest feature, by looking at every pair.
std::vector<double> brute_force(const std::vector<std::uint8_t>& feature, int w, int h) {
  std::vector<double> out(feature.size(), kFar);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
          if (feature[v * w + u] == 0) continue;
          const double d = (x - u) * (x - u) + (y - v) * (y - v);
          out[y * w + x] = std::min(out[y * w + x], d);
        }
      }
    }
  }
  return out;
}

TEST(DistanceTransform, MatchesBruteForceOnRandomMasks) {
  std::mt19937 random(7);
  struct Shape {
    int w, h;
    double density;
  };
  // Single rows and columns and very thin masks are included; 40 x 40 at 0.003 has about 5
  // features.
  const Shape shapes[] = {{1, 1, 0.5}, {1, 9, 0.3}, {9, 1, 0.3}, {7, 5, 0.05}, {16, 16, 0.02},
                          {23, 11, 0.2}, {12, 30, 0.5}, {31, 17, 0.9}, {40, 40, 0.003}};
  for (const auto& s : shapes) {
    for (int trial = 0; trial < 20; ++trial) {
      std::bernoulli_distribution pick(s.density);
      std::vector<std::uint8_t> mask(static_cast<std::size_t>(s.w * s.h));
      for (auto& m : mask) m = pick(random) ? 1 : 0;
      const auto got = text_depth::squared_distances(mask, s.w, s.h);
      const auto want = brute_force(mask, s.w, s.h);
      // Exact comparison works because squared pixel distances are whole numbers that a double
      // holds exactly.
      ASSERT_EQ(got, want) << s.w << " x " << s.h << " trial " << trial;
    }
  }
}

TEST(DistanceTransform, NoFeatureIsFarEverywhereAndAllFeaturesIsZero) {
  const std::vector<std::uint8_t> none(12, 0), all(12, 1);
  EXPECT_EQ(text_depth::squared_distances(none, 4, 3), std::vector<double>(12, kFar));
  EXPECT_EQ(text_depth::squared_distances(all, 4, 3), std::vector<double>(12, 0.0));
}

TEST(DistanceTransform, OneDimensionalLowerEnvelopeOfHeights) {
  // f holds heights, not only 0 and far: out[q] = min (q - p)^2 + f[p].
  const std::vector<double> f = {9, kFar, 0.5, kFar, kFar, 20, 1, kFar};
  std::vector<double> out(f.size());
  text_depth::squared_distances_1d(f, out);
  for (std::size_t q = 0; q < f.size(); ++q) {
    double want = kFar;
    for (std::size_t p = 0; p < f.size(); ++p) {
      if (f[p] >= kFar) continue;
      const double d = static_cast<double>(q) - static_cast<double>(p);
      // At q = 0 the height 9 loses to p = 2, where 4 + 0.5 = 4.5; at q = 5 the 20 loses to 1 + 1
      // = 2.
      want = std::min(want, d * d + f[p]);
    }
    EXPECT_DOUBLE_EQ(out[q], want) << q;
  }
}

}  // namespace
