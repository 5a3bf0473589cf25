// The decoder on pictures made here, line by line with the period table, at sizes,
// periods, depths and numbers of colours other than the program's; its verdicts on
// pictures that are no stereograms; its argument checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "line_maker.h"
#include "reveal/compare.h"
#include "reveal/line.h"
#include "reveal/reveal.h"

namespace reveal_testing {
namespace {

using LevelAt = std::function<int(int x, int y)>;

std::vector<std::uint16_t> level_map(int width, int height, const LevelAt& level) {
  std::vector<std::uint16_t> levels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      levels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint16_t>(level(x, y));
    }
  }
  return levels;
}

// --- Single lines with as many colours as there are indices, where a chance match
// is rare: past the first period every pixel comes back, also those right after a
// change (the new entries and the kept slot after a fall, the pixel after a rise).
// A fall copies its new entries from a random place of the line's pattern, so now and
// then they repeat entries shown just before and the place of the next change is
// open: the early and the late reading then bracket it.

struct LineCase {
  const char* name;
  int period;
  int depth;
  std::vector<std::pair<int, int>> changes;  // (first pixel, level from there on)
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class SingleLine : public testing::TestWithParam<LineCase> {};

TEST_P(SingleLine, EveryPixelPastTheFirstPeriodComesBack) {
  const LineCase& c = GetParam();
  constexpr int kWidth = 400;
  constexpr int kSeeds = 20;
  std::vector<std::uint16_t> levels(kWidth, 0);
  for (const auto& [from, level] : c.changes) {
    std::fill(levels.begin() + from, levels.end(), static_cast<std::uint16_t>(level));
  }
  int open = 0;
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    std::mt19937 random(seed);
    const auto row = make_line(levels, c.period, 65536, random);
    reveal::LineDecoder decoder(kWidth, c.period, c.depth);
    std::vector<std::uint16_t> early(kWidth), late(kWidth);
    decoder.decode(row, {}, early, late);
    for (int x = c.period; x < kWidth; ++x) {
      const auto i = static_cast<std::size_t>(x);
      ASSERT_TRUE(early[i] == levels[i] || late[i] == levels[i])
          << "seed " << seed << " pixel " << x << ": " << early[i] << " or " << late[i] << " for " << levels[i];
      open += early[i] != late[i];
    }
  }
  EXPECT_LE(open, kSeeds * kWidth / 100);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SingleLine,
    testing::Values(LineCase{"Flat", 30, 5, {}},  //
                    LineCase{"RiseByOne", 30, 5, {{100, 1}}},
                    // 98 lies in the last three places of the period: the pixel right
                    // after the rise shows an entry from past the period.
                    LineCase{"RiseByThreeAtTheEndOfThePeriod", 30, 5, {{98, 3}}},
                    LineCase{"FallByOne", 30, 5, {{50, 2}, {150, 1}}},
                    LineCase{"FallByThree", 30, 5, {{50, 4}, {150, 1}}},
                    LineCase{"FallBySeven", 40, 9, {{60, 9}, {200, 2}}},
                    LineCase{"RiseAndFallOfTwelve", 60, 14, {{100, 12}, {200, 0}}},
                    LineCase{"StaircaseOfWideSteps", 30, 6,
                             {{60, 1}, {100, 2}, {140, 3}, {180, 2}, {220, 1}, {260, 0}}},
                    LineCase{"SingleWidePeriodLevels", 50, 20, {{80, 20}, {160, 10}, {240, 15}, {320, 5}}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// --- Whole pictures of other sizes and palettes, period and depth given or found.

struct PictureCase {
  const char* name;
  int width;
  int height;
  int period;
  int depth;
  int colours;
  LevelAt level;
  double exact;  // at least this share exact, given period and depth
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class MadePicture : public testing::TestWithParam<PictureCase> {
 protected:
  void SetUp() override {
    const PictureCase& c = GetParam();
    levels_ = level_map(c.width, c.height, c.level);
    pixels_ = make_picture(levels_, c.width, c.period, c.colours, 7);
  }
  reveal::Picture picture() const {
    const PictureCase& c = GetParam();
    return {pixels_, c.width, c.height};
  }
  std::vector<std::uint16_t> levels_, pixels_;
};

TEST_P(MadePicture, LevelsComeBackGivenPeriodAndDepth) {
  const PictureCase& c = GetParam();
  reveal::Options options;
  options.period = c.period;
  options.depth = c.depth;
  const auto result = reveal::reveal(picture(), options);
  const auto agreement = reveal::compare(result.levels, levels_, c.width, c.period);
  EXPECT_TRUE(result.summary.stereogram);
  EXPECT_FALSE(result.summary.period_estimated);
  EXPECT_FALSE(result.summary.depth_estimated);
  EXPECT_GE(agreement.exact, c.exact);
  EXPECT_GT(agreement.away_pixels, 0);
  EXPECT_GE(agreement.exact_away, 0.995);
}

TEST_P(MadePicture, PeriodAndDepthAreFound) {
  const PictureCase& c = GetParam();
  const auto result = reveal::reveal(picture());
  EXPECT_TRUE(result.summary.period_estimated);
  EXPECT_TRUE(result.summary.depth_estimated);
  EXPECT_EQ(result.summary.period, c.period);
  EXPECT_EQ(result.summary.depth, c.depth);
  EXPECT_GE(reveal::compare(result.levels, levels_, c.width, c.period).exact, c.exact);
}

TEST_P(MadePicture, EitherOneIsFoundWhenTheOtherIsGiven) {
  const PictureCase& c = GetParam();
  reveal::Options period_only;
  period_only.period = c.period;
  const auto depth_found = reveal::reveal(picture(), period_only).summary;
  EXPECT_FALSE(depth_found.period_estimated);
  EXPECT_TRUE(depth_found.depth_estimated);
  EXPECT_EQ(depth_found.depth, c.depth);

  reveal::Options depth_only;
  depth_only.depth = c.depth;
  const auto period_found = reveal::reveal(picture(), depth_only).summary;
  EXPECT_TRUE(period_found.period_estimated);
  EXPECT_FALSE(period_found.depth_estimated);
  EXPECT_EQ(period_found.period, c.period);
  EXPECT_EQ(period_found.depth, c.depth);
}

TEST_P(MadePicture, InvertedReadsTheLevelsTheOtherWayRound) {
  const PictureCase& c = GetParam();
  reveal::Options options;
  options.period = c.period;
  options.depth = c.depth;
  const auto straight = reveal::reveal(picture(), options);
  options.inverted = true;
  const auto inverted = reveal::reveal(picture(), options);
  ASSERT_EQ(straight.levels.size(), inverted.levels.size());
  for (std::size_t i = 0; i < straight.levels.size(); ++i) {
    if (straight.levels[i] == reveal::kUnknown) {
      ASSERT_EQ(inverted.levels[i], reveal::kUnknown);
    } else {
      ASSERT_EQ(inverted.levels[i], c.depth - straight.levels[i]) << "pixel " << i;
    }
  }
}

// A dome on a flat ground with a raised bar, all levels 0 to depth present.
int dome(int x, int y, int width, int height, int depth) {
  const double dx = (x - width / 2.0) / (width / 3.0), dy = (y - height / 2.0) / (height / 2.5);
  const double inside = 1.0 - dx * dx - dy * dy;
  if (inside > 0) return static_cast<int>(std::lround(depth * std::sqrt(inside)));
  return x > width - width / 12 ? depth : 0;
}

int wide_steps(int x, int) { return x < 160 ? 0 : x < 480 ? 4 + (x - 160) / 80 : 12; }

INSTANTIATE_TEST_SUITE_P(
    Shapes, MadePicture,
    testing::Values(
        PictureCase{"SmallDomeSixteenColours", 480, 90, 40, 8, 16, [](int x, int y) { return dome(x, y, 480, 90, 8); },
                    0.98},
        PictureCase{"WideDomeManyColours", 900, 60, 90, 30, 1000, [](int x, int y) { return dome(x, y, 900, 60, 30); },
                    0.98},
        PictureCase{"BlackAndWhiteDots", 480, 90, 36, 6, 2, [](int x, int y) { return dome(x, y, 480, 90, 6); }, 0.95},
        PictureCase{"WideSteps", 800, 40, 64, 12, 16, wide_steps, 0.99}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// --- Pictures that are no stereograms.

struct NotStereogramCase {
  const char* name;
  std::function<std::uint16_t(int x, int y, std::mt19937& random)> colour;
};
void PrintTo(const NotStereogramCase& c, std::ostream* os) { *os << c.name; }

class NotAStereogram : public testing::TestWithParam<NotStereogramCase> {
 protected:
  static constexpr int kWidth = 640, kHeight = 200;
  void SetUp() override {
    std::mt19937 random(11);
    pixels_.resize(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        pixels_[static_cast<std::size_t>(y * kWidth + x)] = GetParam().colour(x, y, random);
      }
    }
  }
  std::vector<std::uint16_t> pixels_;
};

TEST_P(NotAStereogram, IsToldSoWhenEstimating) {
  const auto result = reveal::reveal({pixels_, kWidth, kHeight});
  EXPECT_FALSE(result.summary.stereogram);
  EXPECT_EQ(result.summary.levels_found, 0);
  EXPECT_EQ(result.summary.decided_share, 0.0);
  EXPECT_EQ(std::count(result.levels.begin(), result.levels.end(), reveal::kUnknown),
            static_cast<std::ptrdiff_t>(result.levels.size()));
}

TEST_P(NotAStereogram, IsToldSoWithPeriodAndDepthGiven) {
  reveal::Options options;
  options.period = 70;
  options.depth = 15;
  const auto result = reveal::reveal({pixels_, kWidth, kHeight}, options);
  EXPECT_FALSE(result.summary.stereogram);
  EXPECT_EQ(result.summary.decided_share, 0.0);
  EXPECT_EQ(result.summary.period, 70);
  EXPECT_EQ(result.summary.depth, 15);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, NotAStereogram,
    testing::Values(NotStereogramCase{"SixteenColourNoise",
                                      [](int, int, std::mt19937& r) { return static_cast<std::uint16_t>(r() % 16); }},
                    NotStereogramCase{"TwoColourNoise",
                                      [](int, int, std::mt19937& r) { return static_cast<std::uint16_t>(r() % 2); }},
                    NotStereogramCase{"FlatColour", [](int, int, std::mt19937&) { return std::uint16_t{5}; }},
                    // Stripes nine pixels wide repeat at 18, 36, 54, 72, ... but at no distance
                    // from 55 to 70.
                    NotStereogramCase{
                        "VerticalStripes",
                        [](int x, int, std::mt19937&) { return static_cast<std::uint16_t>((x / 9) % 2); }}),
    [](const testing::TestParamInfo<NotStereogramCase>& info) { return std::string(info.param.name); });

// --- Arguments that cannot work.

struct BadArgumentsCase {
  const char* name;
  int width;
  int height;
  std::optional<int> period;
  std::optional<int> depth;
};
void PrintTo(const BadArgumentsCase& c, std::ostream* os) { *os << c.name; }

class BadArguments : public testing::TestWithParam<BadArgumentsCase> {};

TEST_P(BadArguments, AreRefused) {
  const BadArgumentsCase& c = GetParam();
  const std::vector<std::uint16_t> pixels(100 * 10, 0);
  reveal::Options options;
  options.period = c.period;
  options.depth = c.depth;
  EXPECT_THROW(reveal::reveal({pixels, c.width, c.height}, options), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadArguments,
    testing::Values(BadArgumentsCase{"TooFewPixels", 100, 11, 20, 5},  //
                    BadArgumentsCase{"TooManyPixels", 99, 10, 20, 5},
                    BadArgumentsCase{"NegativeWidth", -100, -10, 20, 5},
                    BadArgumentsCase{"PeriodOne", 100, 10, 1, 0},
                    BadArgumentsCase{"NegativeDepth", 100, 10, 20, -1},
                    BadArgumentsCase{"DepthEqualToPeriod", 100, 10, 20, 20},
                    BadArgumentsCase{"NegativeDepthAlone", 100, 10, std::nullopt, -3}),
    [](const testing::TestParamInfo<BadArgumentsCase>& info) { return std::string(info.param.name); });

TEST(SmallPictures, DecideNothingWithoutFailing) {
  // Narrower than the shortest period, a single line, no pixels at all.
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{10, 3}, {200, 1}, {0, 0}, {0, 5}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 3);
    reveal::Options options;
    options.period = 30;
    options.depth = 4;
    EXPECT_FALSE(reveal::reveal({pixels, width, height}, options).summary.stereogram);
    EXPECT_FALSE(reveal::reveal({pixels, width, height}).summary.stereogram);
  }
}

}  // namespace
}  // namespace reveal_testing
