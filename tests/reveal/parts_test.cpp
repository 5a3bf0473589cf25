// The reveal library's smaller parts: grey values, agreement figures, repeat shares
// and period candidates, the reconciling of two readings and the placing of edges.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "reveal/compare.h"
#include "reveal/edges.h"
#include "reveal/grey.h"
#include "reveal/line.h"
#include "reveal/period.h"

namespace reveal_testing {
namespace {

// --- Grey values: farthest black, nearest white, halves rounded up.

struct GreyCase {
  std::uint16_t level;
  int depth;
  std::uint16_t grey16;
  std::uint8_t grey8;
};

TEST(Grey, LevelsSpreadOverTheWholeRange) {
  const std::vector<GreyCase> cases = {
      {0, 15, 0, 0},      {15, 15, 65535, 255},         {7, 15, 30583, 119},  {8, 15, 34952, 136}, {1, 4, 16384, 64},
      {2, 4, 32768, 128}, {3, 4, 49151, 191},           {1, 1, 65535, 255},   {1, 2, 32768, 128},  {1, 255, 257, 1},
      {0, 0, 0, 0},       {reveal::kUnknown, 15, 0, 0}, {20, 15, 65535, 255},  // past the depth: as near as can be
  };
  for (const GreyCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " of " + std::to_string(c.depth));
    EXPECT_EQ(reveal::grey16(c.level, c.depth), c.grey16);
    EXPECT_EQ(reveal::grey8(c.level, c.depth), c.grey8);
  }
}

// A depth value v is made into level round(v x D / 65535); its grey is the quantised
// v, and that grey makes the same level again.
TEST(Grey, GivesBackTheQuantisedDepthOfTheMaker) {
  std::mt19937 random(3);
  for (const int depth : {1, 2, 4, 15, 100, 1000}) {
    for (int i = 0; i < 2000; ++i) {
      const auto v = static_cast<std::uint32_t>(i < 3 ? (i == 0 ? 0 : i == 1 ? 65535 : 32768) : random() % 65536);
      const auto level = static_cast<std::uint16_t>(std::lround(static_cast<double>(v) * depth / 65535.0));
      const std::uint16_t grey = reveal::grey16(level, depth);
      ASSERT_EQ(grey, std::lround(level * 65535.0 / depth)) << "v " << v << " depth " << depth;
      ASSERT_EQ(std::lround(grey * static_cast<double>(depth) / 65535.0), level) << "v " << v << " depth " << depth;
    }
  }
}

// --- Agreement figures.

TEST(Compare, CountsExactNearAndAwayFromEdges) {
  constexpr auto U = reveal::kUnknown;
  // Two lines of 12 pixels, period 3. Line 0 changes between pixels 5 and 6, so only
  // pixels 0 to 2 and 9 to 11 are away from its edge; line 1 is flat, all away.
  const std::vector<std::uint16_t> truth = {4, 4, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7,  //
                                            2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  const std::vector<std::uint16_t> got = {4, 5, 4, 4, 6, 7, 7, 7, U, 7, 7, 8,  //
                                          2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 2, 2};
  const auto a = reveal::compare(got, truth, 12, 3);
  EXPECT_EQ(a.pixels, 24);
  EXPECT_DOUBLE_EQ(a.exact, 18.0 / 24);       // wrong: 1, 4, 5, 8, 11 and 21
  EXPECT_DOUBLE_EQ(a.within_one, 21.0 / 24);  // also off by more: 4, 5 (6 vs 4, 7 vs 4), and 8 (unknown)
  EXPECT_DOUBLE_EQ(a.unknown, 1.0 / 24);
  EXPECT_EQ(a.away_pixels, 18);
  EXPECT_DOUBLE_EQ(a.exact_away, 15.0 / 18);  // wrong away: 1, 11, 21
  EXPECT_DOUBLE_EQ(a.within_one_away, 18.0 / 18);
}

TEST(Compare, RefusesMismatchedInput) {
  const std::vector<std::uint16_t> six(6, 0), five(5, 0);
  EXPECT_THROW(reveal::compare(six, five, 5, 2), std::invalid_argument);
  EXPECT_THROW(reveal::compare(six, six, 4, 2), std::invalid_argument);
  EXPECT_THROW(reveal::compare(six, six, 0, 2), std::invalid_argument);
  EXPECT_THROW(reveal::compare(six, six, 3, 0), std::invalid_argument);
}

// --- PSNR and SSIM of the revealed depth.

// A width x height map of random levels 0 to depth.
std::vector<std::uint16_t> random_levels(int width, int height, int depth, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint16_t> levels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (auto& l : levels) l = static_cast<std::uint16_t>(random() % static_cast<unsigned>(depth + 1));
  return levels;
}

// SSIM of two flat maps a and b (every window alike, no variance) with range L:
// the luminance term alone.
double flat_ssim(double a, double b, double range) {
  const double c1 = (0.01 * range) * (0.01 * range);
  return (2 * a * b + c1) / (a * a + b * b + c1);
}

TEST(Quality, IdenticalMapsHaveInfinitePsnrAndSsimOne) {
  struct Size {
    int width, height;
  };
  // Wider and higher than the window, and narrower or lower (the window cut).
  for (const Size size : {Size{40, 30}, Size{11, 11}, Size{3, 2}, Size{1, 20}, Size{64, 1}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const auto map = random_levels(size.width, size.height, 15, 7);
    const auto a = reveal::compare(map, map, size.width, 3, 15);
    EXPECT_TRUE(std::isinf(a.psnr) && a.psnr > 0);
    EXPECT_DOUBLE_EQ(a.ssim, 1.0);
    EXPECT_EQ(a.range, 15);
  }
}

TEST(Quality, AConstantOffsetGivesItsKnownPsnr) {
  struct Case {
    int depth;
    int offset;
    double psnr;  // 20 log10(depth / offset)
  };
  for (const Case c : {Case{15, 1, 23.521825181113627}, Case{15, 3, 13.979400086720377}, Case{255, 5, 34.15140352195873},
                       Case{100, 10, 20.0}}) {
    SCOPED_TRACE("depth " + std::to_string(c.depth) + " offset " + std::to_string(c.offset));
    // A textured truth kept below depth - offset, and the same shifted up.
    auto truth = random_levels(37, 23, c.depth - c.offset, 3);
    std::vector<std::uint16_t> got(truth);
    for (auto& l : got) l = static_cast<std::uint16_t>(l + c.offset);
    const auto a = reveal::compare(got, truth, 37, 4, c.depth);
    EXPECT_NEAR(a.psnr, c.psnr, 1e-9);
    // The same structure, only brighter: the SSIM drops below 1 but stays high.
    EXPECT_LT(a.ssim, 1.0);
    EXPECT_GT(a.ssim, 0.5);
  }
}

TEST(Quality, FlatMapsGiveTheLuminanceTerm) {
  struct Case {
    int width, height;
    std::uint16_t truth, got;
    int depth;
  };
  for (const Case c : {Case{30, 20, 5, 6, 15}, Case{30, 20, 0, 15, 15}, Case{4, 3, 100, 90, 255}, Case{12, 12, 7, 7, 15}}) {
    SCOPED_TRACE(std::to_string(c.truth) + " against " + std::to_string(c.got));
    const std::size_t n = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
    const std::vector<std::uint16_t> truth(n, c.truth), got(n, c.got);
    const auto a = reveal::compare(got, truth, c.width, 2, c.depth);
    EXPECT_NEAR(a.ssim, flat_ssim(c.got, c.truth, c.depth), 1e-12);
    const double d = std::abs(static_cast<double>(c.got) - c.truth);
    if (d == 0) {
      EXPECT_TRUE(std::isinf(a.psnr));
    } else {
      EXPECT_NEAR(a.psnr, 20 * std::log10(c.depth / d), 1e-9);
    }
  }
}

TEST(Quality, UndecidedPixelsCountAsTheFarPlane) {
  constexpr auto U = reveal::kUnknown;
  const std::vector<std::uint16_t> far(24, 0), near(24, 15), unknown(24, U);
  // Undecided everywhere reads as black: the far plane exactly, the near plane a full
  // range off (0 dB).
  const auto at_far = reveal::compare(unknown, far, 6, 2, 15);
  EXPECT_TRUE(std::isinf(at_far.psnr));
  EXPECT_DOUBLE_EQ(at_far.ssim, 1.0);
  EXPECT_NEAR(reveal::compare(unknown, near, 6, 2, 15).psnr, 0.0, 1e-12);
  // Half the pixels a level off: the mean squared error is 1/2.
  std::vector<std::uint16_t> half(near);
  for (std::size_t i = 0; i < half.size(); i += 2) half[i] = 14;
  EXPECT_NEAR(reveal::compare(half, near, 6, 2, 15).psnr, 10 * std::log10(225.0 / 0.5), 1e-9);
}

TEST(Quality, SsimFollowsTheStructure) {
  const auto truth = random_levels(48, 32, 15, 11);
  std::vector<std::uint16_t> inverted(truth), noisy(truth);
  for (auto& l : inverted) l = static_cast<std::uint16_t>(15 - l);
  std::mt19937 random(5);
  for (auto& l : noisy) {
    if (random() % 8 == 0) l = static_cast<std::uint16_t>(random() % 16);
  }
  const double ssim_noisy = reveal::compare(noisy, truth, 48, 3, 15).ssim;
  const double ssim_inverted = reveal::compare(inverted, truth, 48, 3, 15).ssim;
  EXPECT_GT(ssim_noisy, 0.5);
  EXPECT_LT(ssim_noisy, 1.0);
  EXPECT_LT(ssim_inverted, 0.0);  // the structure turned over
}

TEST(Quality, TheWindowWeighsItsMiddleMost) {
  // On an 11 x 11 picture the window fits once: one pixel wrong in the middle costs
  // more than the same pixel wrong in a corner, while the PSNR is the same.
  std::vector<std::uint16_t> truth(121);
  for (std::size_t i = 0; i < truth.size(); ++i) truth[i] = static_cast<std::uint16_t>((i * 7) % 16);
  std::vector<std::uint16_t> middle(truth), corner(truth);
  middle[60] = static_cast<std::uint16_t>(middle[60] + 7);  // 4 becomes 11
  corner[0] = static_cast<std::uint16_t>(corner[0] + 7);    // 0 becomes 7
  const auto m = reveal::compare(middle, truth, 11, 2, 15);
  const auto c = reveal::compare(corner, truth, 11, 2, 15);
  EXPECT_DOUBLE_EQ(m.psnr, c.psnr);
  EXPECT_LT(m.ssim, c.ssim);
  EXPECT_LT(c.ssim, 1.0);
}

TEST(Quality, WithoutADepthTheLargestTrueLevelIsTheRange) {
  const auto truth = random_levels(20, 10, 9, 2);
  std::vector<std::uint16_t> got(truth);
  got[3] = static_cast<std::uint16_t>(got[3] == 0 ? 1 : got[3] - 1);
  const auto derived = reveal::compare(got, truth, 20, 3);
  const auto given = reveal::compare(got, truth, 20, 3, 9);
  EXPECT_EQ(derived.range, 9);
  EXPECT_DOUBLE_EQ(derived.psnr, given.psnr);
  EXPECT_DOUBLE_EQ(derived.ssim, given.ssim);
  // A depth of 0 (a flat truth at the far plane) counts as a range of 1.
  EXPECT_EQ(reveal::compare(std::vector<std::uint16_t>(8, 1), std::vector<std::uint16_t>(8, 0), 4, 2, 0).range, 1);
}

// --- Repeat shares and candidate periods.

// Lines of random colours that repeat every `period` pixels.
std::vector<std::uint16_t> repeating(int width, int height, int period, int colours, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto& p = pixels[static_cast<std::size_t>(y * width + x)];
      p = x < period ? static_cast<std::uint16_t>(random() % colours)
                     : pixels[static_cast<std::size_t>(y * width + x - period)];
    }
  }
  return pixels;
}

TEST(Autocorrelation, FindsTheRepeatAndItsMultiples) {
  const auto pixels = repeating(300, 40, 23, 16, 5);
  const auto correlation = reveal::autocorrelate({pixels, 300, 40}, 100);
  ASSERT_EQ(correlation.share.size(), 101u);
  EXPECT_GT(correlation.changes, 0);
  for (int s = 1; s <= 100; ++s) {
    SCOPED_TRACE("distance " + std::to_string(s));
    if (s % 23 == 0) {
      EXPECT_DOUBLE_EQ(correlation.share[static_cast<std::size_t>(s)], 1.0);
    } else {
      EXPECT_LT(correlation.share[static_cast<std::size_t>(s)], 0.05);
    }
  }
  // 46, 69 and 92 are repeats of repeats.
  const auto candidates = reveal::period_candidates(correlation);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates.front().period, 23);
}

TEST(Autocorrelation, CountsOnlyColourChanges) {
  // Runs of four equal colours: a match inside a run says nothing, so only the
  // period itself stands out, not its neighbours.
  std::vector<std::uint16_t> pixels = repeating(75, 60, 75, 16, 9);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = pixels[i - i % 4];
  std::vector<std::uint16_t> wide;
  for (int y = 0; y < 60; ++y) {
    for (int r = 0; r < 4; ++r) wide.insert(wide.end(), pixels.begin() + y * 75, pixels.begin() + y * 75 + 75);
  }
  const auto correlation = reveal::autocorrelate({wide, 300, 60}, 120);
  EXPECT_DOUBLE_EQ(correlation.share[75], 1.0);
  EXPECT_LT(correlation.share[74], 0.2);
  EXPECT_LT(correlation.share[76], 0.2);
}

TEST(Autocorrelation, SeesNothingInNoiseOrFlatColour) {
  std::mt19937 random(1);
  std::vector<std::uint16_t> noise(400 * 100);
  for (auto& p : noise) p = static_cast<std::uint16_t>(random() % 16);
  EXPECT_TRUE(reveal::period_candidates(reveal::autocorrelate({noise, 400, 100}, 200)).empty());
  EXPECT_FALSE(reveal::stands_out(reveal::autocorrelate({noise, 400, 100}, 200), 8, 200));

  const std::vector<std::uint16_t> flat(400 * 100, 9);
  const auto correlation = reveal::autocorrelate({flat, 400, 100}, 200);
  EXPECT_EQ(correlation.changes, 0);
  EXPECT_TRUE(reveal::period_candidates(correlation).empty());
}

TEST(Autocorrelation, KeepsAKnownPeriodAndFindsTheShortestBelowIt) {
  // Two halves repeating at 40 and at 33.
  auto pixels = repeating(400, 30, 40, 16, 2);
  const auto other = repeating(400, 30, 33, 16, 3);
  std::copy(other.begin() + 400 * 15, other.end(), pixels.begin() + 400 * 15);
  const auto correlation = reveal::autocorrelate({pixels, 400, 30}, 60);
  const auto known = reveal::period_candidates(correlation, 40);
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known.front().period, 40);
  EXPECT_EQ(known.front().shortest, 33);
  EXPECT_TRUE(reveal::stands_out(correlation, 30, 35));
  EXPECT_FALSE(reveal::stands_out(correlation, 34, 39));
}

// --- Two readings and the edges between them.

TEST(SplitDifference, PutsEachOpenChangeInTheMiddle) {
  const std::vector<std::uint16_t> early = {1, 2, 2, 2, 2, 2, 2, 5, 5, 5, 0};
  const std::vector<std::uint16_t> late = {1, 1, 1, 1, 1, 2, 2, 5, 3, 3, 0};
  std::vector<std::uint16_t> out(early.size());
  reveal::split_difference(early, late, out);
  // Stretch 1..4 (four pixels): two of each; stretch 8..9 (two pixels): one of each.
  EXPECT_EQ(out, (std::vector<std::uint16_t>{1, 1, 1, 2, 2, 2, 2, 5, 3, 5, 0}));
}

TEST(Edges, AreFoundWhereBothReadingsChangeAlike) {
  const std::vector<std::uint16_t> early = {0, 0, 3, 3, 3, 3, 3, 6, 6, 6, 9, 9, 2, 2};
  const std::vector<std::uint16_t> late = {0, 0, 0, 0, 3, 3, 3, 6, 6, 6, 6, 8, 2, 2};
  const auto edges = reveal::edges_of(early, late);
  // 0 -> 3 open from 2 to 4; 3 -> 6 certain at 7; the change from 6 is not the same
  // in both readings (to 9 early, to 8 late) and is no edge; 9 -> 2 is not in late.
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[0].lo, 2);
  EXPECT_EQ(edges[0].hi, 4);
  EXPECT_EQ(edges[0].left, 0);
  EXPECT_EQ(edges[0].right, 3);
  EXPECT_EQ(edges[1].lo, 7);
  EXPECT_EQ(edges[1].hi, 7);
}

struct NarrowCase {
  const char* name;
  reveal::Edge edge;
  std::vector<std::pair<int, int>> above;  // ranges on the lines 1, 2, ... above
  std::vector<std::pair<int, int>> below;
  int lo, hi;  // what is left
};

TEST(Edges, NeighbouringLinesNarrowTheRange) {
  const std::vector<NarrowCase> cases = {
      // An upright edge at 13 seen in different ranges: only 13 is in all of them.
      {"Upright", {10, 14, 1, 2}, {{13, 16}, {9, 13}}, {{12, 13}, {13, 15}}, 13, 13},
      // An edge leaning one pixel a line: 20 here, 19 and 18 above, 21 and 22 below.
      {"Leaning", {18, 22, 1, 2}, {{16, 19}, {18, 20}}, {{21, 24}, {19, 22}}, 20, 20},
      // No neighbours: the range stays.
      {"Alone", {30, 34, 1, 2}, {}, {}, 30, 34},
      // Neighbours with other levels are no help.
      {"OtherLevels", {30, 34, 1, 2}, {{32, 32}}, {{32, 32}}, 30, 34},
  };
  for (const NarrowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool other = std::string(c.name) == "OtherLevels";
    std::vector<std::vector<reveal::Edge>> above, below;
    for (const auto& [lo, hi] : c.above)
      above.push_back({{lo, hi, other ? std::uint16_t{5} : c.edge.left, c.edge.right}});
    for (const auto& [lo, hi] : c.below)
      below.push_back({{lo, hi, other ? std::uint16_t{5} : c.edge.left, c.edge.right}});
    std::vector<const std::vector<reveal::Edge>*> up, down;
    for (const auto& e : above) up.push_back(&e);
    for (const auto& e : below) down.push_back(&e);
    const reveal::Edge placed = reveal::narrowed(c.edge, up, down);
    EXPECT_EQ(placed.lo, c.lo);
    EXPECT_EQ(placed.hi, c.hi);
  }
}

}  // namespace
}  // namespace reveal_testing
