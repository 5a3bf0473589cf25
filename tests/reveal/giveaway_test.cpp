// The give-away measure on small pictures built here over a depth map with a disc:
// a picture that shows the disc scores high, pictures alike on both sides score near
// 0 whether their neighbours agree often or seldom, and the outline itself counts on
// neither side.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "reveal/giveaway.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 160;

// Depth 0 around, 9 on a disc of radius 50 in the middle.
std::vector<std::uint16_t> disc_map() {
  std::vector<std::uint16_t> depth(kWidth * kHeight, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int dx = x - kWidth / 2, dy = y - kHeight / 2;
      if (dx * dx + dy * dy < 50 * 50) depth[static_cast<std::size_t>(y * kWidth + x)] = 9;
    }
  }
  return depth;
}

enum class Look {
  random_dots,          // 16 random colours everywhere
  stripes,              // vertical stripes everywhere: every pixel the colour of the one below
  stripes_inside,       // stripes on the disc, random dots around it
  rows_inside,          // horizontal runs on the disc, random dots around it
  random_outline_only,  // random dots, the outline's pixels in one colour
};

std::vector<std::uint16_t> picture_of(Look look, const std::vector<std::uint16_t>& depth) {
  std::mt19937 random(7);
  std::vector<std::uint16_t> p(depth.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int x = static_cast<int>(i % kWidth), y = static_cast<int>(i / kWidth);
    const bool inside = depth[i] != 0;
    const auto dot = static_cast<std::uint16_t>(random() % 16);
    switch (look) {
      case Look::random_dots: p[i] = dot; break;
      case Look::stripes: p[i] = static_cast<std::uint16_t>(x % 16); break;
      case Look::stripes_inside: p[i] = inside ? static_cast<std::uint16_t>(x % 16) : dot; break;
      case Look::rows_inside: p[i] = inside ? static_cast<std::uint16_t>(y % 16) : dot; break;
      case Look::random_outline_only: {
        const bool edge = x + 1 < kWidth && y + 1 < kHeight &&
                          (depth[i + 1] != depth[i] || depth[i + kWidth] != depth[i]);
        p[i] = edge ? 3 : dot;
        break;
      }
    }
  }
  return p;
}

struct Case {
  Look look;
  double vertical_low, vertical_high;      // the bounds of the vertical give-away, points
  double horizontal_low, horizontal_high;  // and of the horizontal one
};

class GiveawayOf : public testing::TestWithParam<Case> {};

TEST_P(GiveawayOf, ScoresTheShapeItShows) {
  const Case c = GetParam();
  const auto depth = disc_map();
  const auto pixels = picture_of(c.look, depth);
  const auto g = reveal::giveaway(reveal::Picture{pixels, kWidth, kHeight}, depth);
  EXPECT_GT(g.inside_pixels, 7000);
  EXPECT_LT(g.inside_pixels, 8000);
  EXPECT_GE(g.vertical.points(), c.vertical_low);
  EXPECT_LE(g.vertical.points(), c.vertical_high);
  EXPECT_GE(g.horizontal.points(), c.horizontal_low);
  EXPECT_LE(g.horizontal.points(), c.horizontal_high);
}

// Random dots agree with a neighbour one time in 16 on both sides; stripes always
// below and never to the right, so stripes on the disc alone score 100 - 6.25 points
// down and -6.25 across (and rows the other way round); the outline's pixels are left
// out.
INSTANTIATE_TEST_SUITE_P(Looks, GiveawayOf,
                         testing::Values(Case{Look::random_dots, -1.5, 1.5, -1.5, 1.5},
                                         Case{Look::stripes, -0.01, 0.01, -0.01, 0.01},
                                         Case{Look::stripes_inside, 90.0, 95.0, -7.5, -5.0},
                                         Case{Look::rows_inside, -7.5, -5.0, 90.0, 95.0},
                                         Case{Look::random_outline_only, -1.5, 1.5, -1.5, 1.5}));

TEST(Giveaway, SharesAreThoseOfEachSide) {
  const auto depth = disc_map();
  const auto pixels = picture_of(Look::stripes_inside, depth);
  const auto g = reveal::giveaway(reveal::Picture{pixels, kWidth, kHeight}, depth);
  EXPECT_DOUBLE_EQ(g.vertical.inside, 1.0);
  EXPECT_NEAR(g.vertical.outside, 1.0 / 16, 0.01);
  // The pairs across the outline, two in each column the disc spans, count on neither side.
  const std::int64_t all = std::int64_t{kWidth} * (kHeight - 1);
  EXPECT_LT(g.vertical.inside_pairs + g.vertical.outside_pairs, all - 150);
  EXPECT_GT(g.vertical.inside_pairs + g.vertical.outside_pairs, all - 250);
}

// The standard error says how far chance moves the measure: over many random
// pictures, the spread of their give-aways is what each one's error says, for dots
// drawn one a pixel and for dots drawn once and repeated along the row (as a
// stereogram repeats its own), which the error must not count as fresh draws.
TEST(Giveaway, TheErrorIsTheSpreadOfChance) {
  const auto depth = disc_map();
  double mean_error[2] = {0, 0};
  for (const int run : {1, 8}) {
    const int slot = run == 1 ? 0 : 1;
    constexpr int kPictures = 120;
    double sum = 0, sum2 = 0;
    for (int seed = 0; seed < kPictures; ++seed) {
      std::mt19937 random(static_cast<unsigned>(seed));
      std::vector<std::uint16_t> pixels(depth.size());
      for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = i % static_cast<std::size_t>(run) == 0 ? static_cast<std::uint16_t>(random() % 16) : pixels[i - 1];
      }
      const auto g = reveal::giveaway(reveal::Picture{pixels, kWidth, kHeight}, depth);
      sum += g.vertical.points();
      sum2 += g.vertical.points() * g.vertical.points();
      mean_error[slot] += g.vertical.error / kPictures;
    }
    const double spread = std::sqrt(sum2 / kPictures - (sum / kPictures) * (sum / kPictures));
    EXPECT_GT(mean_error[slot], 0.75 * spread) << "runs of " << run;
    EXPECT_LT(mean_error[slot], 1.33 * spread) << "runs of " << run;
  }
  // Runs of 8 are an eighth as many draws: about sqrt(8) times the error.
  EXPECT_GT(mean_error[1], 2.0 * mean_error[0]);
}

// The background is the most common depth, whatever its value: the same picture over
// the map with depths swapped (the disc at 0, around it 9) scores the same.
TEST(Giveaway, TheBackgroundIsTheMostCommonDepth) {
  auto depth = disc_map();
  const auto pixels = picture_of(Look::stripes_inside, depth);
  for (auto& d : depth) d = d == 0 ? 9 : 0;
  const auto g = reveal::giveaway(reveal::Picture{pixels, kWidth, kHeight}, depth);
  EXPECT_GT(g.vertical.points(), 90.0);
}

TEST(Giveaway, AFlatMapHasNoInsideAndNoGiveaway) {
  const std::vector<std::uint16_t> depth(kWidth * kHeight, 4);
  const auto pixels = picture_of(Look::stripes, depth);
  const auto g = reveal::giveaway(reveal::Picture{pixels, kWidth, kHeight}, depth);
  EXPECT_EQ(g.inside_pixels, 0);
  EXPECT_EQ(g.vertical.inside_pairs, 0);
  EXPECT_EQ(g.vertical.points(), 0.0);
  EXPECT_EQ(g.vertical.error, 0.0);
}

TEST(Giveaway, RefusesSizesThatDiffer) {
  const std::vector<std::uint16_t> pixels(12, 0), depth(10, 0);
  EXPECT_THROW(reveal::giveaway(reveal::Picture{pixels, 4, 3}, depth), std::invalid_argument);
  EXPECT_THROW(reveal::giveaway(reveal::Picture{pixels, 0, 0}, std::span<const std::uint16_t>{}), std::invalid_argument);
}

}  // namespace
