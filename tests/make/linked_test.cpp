// The linked method in the make core: its settings checked once with the words every
// front end gives, the far separation and the pattern rule, and the make loop against
// the linked library's own picture routine.
#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/stereo/random.h"
#include "linked/links.h"
#include "linked/picture.h"
#include "make/line_stream.h"
#include "make/linked.h"
#include "make/noise.h"
#include "make/parameters.h"
#include "make/pattern.h"
#include "reveal/centred.h"
#include "reveal/compare.h"
#include "reveal/giveaway.h"

namespace {

using make_core::LinkedSettings;

std::vector<std::uint16_t> scene(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint16_t> values(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const double dx = x - width / 2.0, dy = y - height / 2.0;
      const bool disc = dx * dx + dy * dy < (height / 3.0) * (height / 3.0);
      values[std::size_t{y} * width + x] =
          disc ? static_cast<std::uint16_t>(40000 + 100 * (y % 50)) : static_cast<std::uint16_t>(x * 65535 / width / 4);
    }
  }
  return values;
}

make_core::IndexedPicture made(const std::vector<std::uint16_t>& values, std::uint32_t width, const LinkedSettings& s,
                               unsigned threads = 1, const make_core::IndexedPicture* pattern = nullptr) {
  auto copy = values;
  const auto height = static_cast<std::uint32_t>(values.size() / width);
  auto out = make_core::make_linked_stereogram(
      make_core::depth_from_values(width, height, std::move(copy), 65535, true), pattern, s, threads);
  EXPECT_TRUE(out.ok()) << out.reason();
  return out.ok() ? std::move(out.value()) : make_core::IndexedPicture{};
}

LinkedSettings with(double eye_px, int oversample = 1) {
  LinkedSettings s;
  s.geometry.eye_px = eye_px;
  s.geometry.oversample = oversample;
  return s;
}

TEST(LinkedSettle, RefusesEachBadSettingWithItsSentence) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    make_core::LinkedChoice choice;
    linked::Problem problem;
    const char* words;
  };
  const char* field = "the depth of field must be strictly between 0 and 1";
  const char* over = "the oversampling is not a whole number from 1 to 8";
  const char* eye = "the eye separation is not a number of pixels from 1 to 100000";
  const Case cases[] = {
      {{100, 2.5, 0.0, {}}, linked::Problem::DepthOfField, field},
      {{100, 2.5, 1.0, {}}, linked::Problem::DepthOfField, field},
      {{100, 2.5, nan, {}}, linked::Problem::DepthOfField, field},
      {{100, 2.5, {}, 0}, linked::Problem::Oversample, over},
      {{100, 2.5, {}, 9}, linked::Problem::Oversample, over},
      {{1, 0.5, {}, {}}, linked::Problem::EyeSeparation, eye},
      {{100000, 2, {}, {}}, linked::Problem::EyeSeparation, eye},
      // The depth of field is looked at first.
      {{1, 0.5, 2.0, 0}, linked::Problem::DepthOfField, field},
  };
  for (const auto& c : cases) {
    const auto settled = make_core::settle(c.choice);
    ASSERT_TRUE(std::holds_alternative<make_core::LinkedError>(settled)) << c.words;
    const auto& error = std::get<make_core::LinkedError>(settled);
    EXPECT_EQ(error.problem, c.problem) << c.words;
    EXPECT_EQ(error.describe(), c.words);
  }
}

TEST(LinkedSettle, TakesTheGeometryAndTheDefaults) {
  make_core::LinkedChoice choice;
  choice.dpi = 72;
  choice.eye_separation = 2.5;
  choice.seed = 9;
  choice.grey = true;
  auto settled = std::get<LinkedSettings>(make_core::settle(choice));
  EXPECT_DOUBLE_EQ(settled.geometry.eye_px, 180.0);
  EXPECT_DOUBLE_EQ(settled.geometry.mu, 1.0 / 3.0);
  EXPECT_EQ(settled.geometry.oversample, 1);
  EXPECT_EQ(settled.seed, 9u);
  EXPECT_TRUE(settled.grey);
  choice.depth_of_field = 0.5;
  choice.oversample = 4;
  settled = std::get<LinkedSettings>(make_core::settle(choice));
  EXPECT_DOUBLE_EQ(settled.geometry.mu, 0.5);
  EXPECT_EQ(settled.geometry.oversample, 4);
  EXPECT_EQ(make_core::parameters_text(settled), "method=linked eye-px=180 mu=0.5 oversample=4 seed=9");
}

TEST(LinkedSettle, TakesThePeriodAndDepthAsTheFarSeparationAndItsShrink) {
  // The near separation is the far one less the depth, and the default eyes and depth
  // of field are period 125, depth 25.
  const struct {
    std::optional<long> period, depth;
    double eye_px;
    unsigned far, depth_px;
  } cases[] = {
      {125, 25, 250, 125, 25}, {{}, {}, 250, 125, 25}, {90, {}, 180, 90, 18},
      {{}, 50, 250, 125, 50},  {200, 1, 400, 200, 1},  {200, 199, 400, 200, 199},
  };
  for (const auto& c : cases) {
    make_core::LinkedChoice choice;
    choice.period = c.period;
    choice.depth = c.depth;
    const auto settled = make_core::settle(choice);
    ASSERT_TRUE(std::holds_alternative<LinkedSettings>(settled)) << std::get<make_core::LinkedError>(settled).describe();
    const auto& geometry = std::get<LinkedSettings>(settled).geometry;
    EXPECT_DOUBLE_EQ(geometry.eye_px, c.eye_px);
    EXPECT_EQ(make_core::far_separation(geometry), c.far);
    EXPECT_EQ(make_core::depth_pixels(geometry), c.depth_px) << c.eye_px;
  }
}

TEST(LinkedSettle, RefusesPeriodsAndDepthsOutOfRangeOrContradictingTheGeometry) {
  using Units = make_core::LinkedError::Units;
  const struct {
    std::optional<long> period, depth;
    std::optional<double> field;
    bool eyes_given;
    Units units;
    const char* words;
  } cases[] = {
      {0, {}, {}, false, Units::period, "the period 0 is out of range 1 to 50000"},
      {50001, {}, {}, false, Units::period, "the period 50001 is out of range 1 to 50000"},
      {125, 125, {}, false, Units::depth, "the depth 125 is not below the far separation 125"},
      {{}, 0, {}, false, Units::depth, "the depth 0 is not at least 1"},
      {125, {}, {}, true, Units::period_and_eyes, "the period and the dpi or eye separation both set the eyes' separation"},
      {{}, 20, 0.5, false, Units::depth_and_field, "the depth and the depth of field both set the depth"},
  };
  for (const auto& c : cases) {
    make_core::LinkedChoice choice;
    choice.period = c.period;
    choice.depth = c.depth;
    choice.depth_of_field = c.field;
    choice.eyes_given = c.eyes_given;
    const auto settled = make_core::settle(choice);
    ASSERT_TRUE(std::holds_alternative<make_core::LinkedError>(settled)) << c.words;
    EXPECT_EQ(std::get<make_core::LinkedError>(settled).units, c.units) << c.words;
    EXPECT_EQ(std::get<make_core::LinkedError>(settled).describe(), c.words);
  }
  // Half a pixel of eye separation is named as it is.
  make_core::LinkedChoice odd;
  odd.dpi = 101;
  odd.depth = 200;
  EXPECT_EQ(std::get<make_core::LinkedError>(make_core::settle(odd)).describe(),
            "the depth 200 is not below the far separation 126.25");
}

// The count alz make reports is the count of separations the depths 0 to 65535
// actually take, in the default geometry and others, with and without oversampling.
TEST(LinkedSettle, CountsOneDistinctDepthForEachSeparationInSamples) {
  for (int n : {1, 2, 4}) {
    EXPECT_EQ(make_core::distinct_depths(with(250, n).geometry), std::size_t{25} * n + 1) << n;
  }
  for (const double eye_px : {250.0, 251.0, 97.5}) {
    for (const int n : {1, 3}) {
      const auto geometry = with(eye_px, n).geometry;
      std::vector<std::size_t> taken;
      for (std::uint32_t z = 0; z <= linked::kNearest; ++z) {
        taken.push_back(linked::separation(geometry, static_cast<std::uint16_t>(z)));
      }
      std::sort(taken.begin(), taken.end());
      const auto distinct = static_cast<std::size_t>(std::unique(taken.begin(), taken.end()) - taken.begin());
      EXPECT_EQ(make_core::distinct_depths(geometry), distinct) << eye_px << " pixels, oversample " << n;
    }
  }
}

TEST(LinkedSettle, TheFarSeparationIsHalfTheEyesRoundedHalfUpWhateverTheOversampling) {
  const struct {
    double eye_px;
    unsigned separation;
  } cases[] = {{250, 125}, {251, 126}, {252.9, 126}, {3, 2}, {1, 1}};
  for (const auto& c : cases) {
    for (int n : {1, 3, 8}) EXPECT_EQ(make_core::far_separation(with(c.eye_px, n).geometry), c.separation) << c.eye_px;
  }
}

TEST(LinkedMakeCore, RefusesBadSettingsAndPatterns) {
  const std::uint32_t width = 300;
  auto values = scene(width, 4);
  auto try_make = [&](const LinkedSettings& s, const make_core::IndexedPicture* pattern) {
    auto copy = values;
    return make_core::make_linked_stereogram(make_core::depth_from_values(width, 4, std::move(copy), 65535, true),
                                             pattern, s);
  };
  auto bad = with(250);
  bad.geometry.mu = 1.5;
  EXPECT_EQ(try_make(bad, nullptr).reason(), "the depth of field must be strictly between 0 and 1");
  make_core::IndexedPicture narrow;
  narrow.width = 124;
  narrow.height = 2;
  narrow.colours = make_core::random_colours(true);
  narrow.indices.assign(248, 3);
  EXPECT_EQ(try_make(with(250), &narrow).reason(), "the pattern is 124 pixels wide, narrower than the far separation 125");
  make_core::IndexedPicture empty;
  EXPECT_EQ(try_make(with(250), &empty).reason(), "a pattern of no pixels");
}

TEST(LinkedMakeCore, GivesTheLibrarysPictureWithTheColoursAndTheGuides) {
  const std::uint32_t width = 320, height = 60;
  const auto values = scene(width, height);
  for (int n : {1, 3}) {
    auto s = with(120, n);
    s.seed = 5;
    const auto out = made(values, width, s);
    std::vector<std::uint16_t> expected(values.size());
    // Line y draws from its own stream, whatever the order the lines are made in.
    std::size_t line = 0;
    engine::stereo::RandomSource random = make_core::line_stream(5, 0);
    auto colours = [&](std::size_t y, std::size_t) {
      if (y != line) random = make_core::line_stream(5, static_cast<std::uint32_t>(line = y));
      return random.below(16);
    };
    ASSERT_EQ(linked::make_picture(values, width, height, s.geometry, colours, std::span<std::uint16_t>(expected)),
              linked::Problem::None);
    EXPECT_EQ(out.indices, expected) << "oversample " << n;
    EXPECT_EQ(out.colours, make_core::random_colours(false));
    EXPECT_FALSE(out.pcx_header);
  }
  auto s = with(120);
  s.guides = true;
  s.grey = true;
  const auto guided = made(values, width, s);
  const unsigned band = make_core::guide_band_height(60);
  ASSERT_EQ(guided.height, height + band);
  EXPECT_EQ(guided.colours, make_core::random_colours(true));
  EXPECT_EQ(std::vector<std::uint16_t>(guided.indices.begin() + std::size_t{band} * width, guided.indices.end()),
            made(values, width, with(120)).indices);
}

TEST(LinkedMakeCore, EveryThreadCountAndEveryRunGivesTheSamePicture) {
  const std::uint32_t width = 500, height = 83;  // not a whole number of blocks
  const auto values = scene(width, height);
  make_core::IndexedPicture pattern;
  pattern.width = 140;
  pattern.height = 7;
  pattern.colours = make_core::random_colours(true);
  for (std::uint32_t i = 0; i < 140 * 7; ++i) pattern.indices.push_back(static_cast<std::uint16_t>((i * 7 + i / 140) % 16));
  for (int n : {1, 3}) {
    for (const bool patterned : {false, true}) {
      auto s = with(200, n);
      s.seed = 1234;
      s.guides = patterned;
      const auto* p = patterned ? &pattern : nullptr;
      const auto one = made(values, width, s, 1, p);
      for (unsigned threads : {1u, 2u, 3u, 8u, 8u}) {
        EXPECT_EQ(made(values, width, s, threads, p).indices, one.indices)
            << threads << " threads, oversample " << n << (patterned ? ", pattern" : ", random dots");
      }
    }
  }
}

TEST(LinkedMakeCore, ALineDependsOnItsOwnDepthRowAlone) {
  const std::uint32_t width = 400, height = 20;
  const auto values = scene(width, height);
  auto changed = values;
  for (std::uint32_t x = 100; x < 300; ++x) changed[std::size_t{7} * width + x] = 65535;
  const auto s = with(150);
  const auto a = made(values, width, s, 3);
  const auto b = made(changed, width, s, 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    const bool same = std::equal(a.indices.begin() + std::size_t{y} * width, a.indices.begin() + std::size_t{y + 1} * width,
                                 b.indices.begin() + std::size_t{y} * width);
    EXPECT_EQ(same, y != 7) << "line " << y;
  }
  // Neighbouring lines draw other dots.
  EXPECT_FALSE(std::equal(a.indices.begin(), a.indices.begin() + 75, a.indices.begin() + width));
}

// A line's pattern shift depends on the seed and the lines up to it (a taller
// picture starts with the same shifts), stays within the pattern, and steps from a
// line to the next by at least a quarter of the pattern's width either way round:
// neighbouring lines never read their rows at nearly one place. Over many lines the
// shifts still spread over the whole row.
TEST(LinkedPattern, EachLineStepsItsRowAwayFromTheLineAbove) {
  for (const std::uint32_t width : {1u, 3u, 4u, 125u, 1000u, 70000u}) {
    const auto shifts = make_core::pattern_shifts(5, 300, width);
    ASSERT_EQ(shifts.size(), 300u);
    const auto fewer = make_core::pattern_shifts(5, 40, width);
    EXPECT_TRUE(std::equal(fewer.begin(), fewer.end(), shifts.begin())) << width << " wide";
    for (std::size_t y = 0; y < shifts.size(); ++y) {
      ASSERT_LT(shifts[y], width);
      if (y == 0) continue;
      const std::uint32_t step = (shifts[y] + width - shifts[y - 1]) % width;
      ASSERT_GE(std::min(step, width - step), width / 4) << width << " wide, line " << y;
    }
    // 300 uniform draws of `width` values take width (1 - e^(-300 / width)) of them on average.
    auto sorted = shifts;
    std::sort(sorted.begin(), sorted.end());
    const auto distinct = static_cast<double>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
    EXPECT_GE(distinct, 0.8 * width * (1.0 - std::exp(-300.0 / width))) << width << " wide";
  }
  EXPECT_EQ(make_core::pattern_shifts(5, 3, 0), std::vector<std::uint32_t>(3, 0));
  const auto five = make_core::pattern_shifts(5, 50, 1000), six = make_core::pattern_shifts(6, 50, 1000);
  int differ = 0;
  for (std::size_t y = 0; y < five.size(); ++y) differ += five[y] != six[y];
  EXPECT_GE(differ, 45);
}

// Patterns narrower and shorter than the picture, one with streaks down it (a
// column keeps its colour from a row to the next nine times in ten) and pink noise,
// over a map whose most common depth, the far plane, lies left of a ramp and right
// of it and of a dome: the plain picture looks the same on the shapes and around
// them, and the depth still reads back. Down the streaks, no more than
// `pamstereogram -patfile` shows of the same map and pattern in the same geometry
// (-dpi 120 -eyesep 1 -depth 1/3: -1.19 points, measured once; read in place by the
// linked method the streaks scored 7.6). Each line's free pixels show its pattern
// row, shifted as pattern_shifts says.
TEST(LinkedPattern, APatternDoesNotShowTheShapeAndTheDepthReadsBack) {
  const std::uint32_t width = 480, height = 240;
  std::vector<std::uint16_t> values(std::size_t{width} * height, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const double dx = x - width / 2.0, dy = y - height / 2.0;
      const double r2 = (dx * dx + dy * dy) / (90.0 * 90.0);
      auto& v = values[std::size_t{y} * width + x];
      if (x >= 60 && x < 200) v = static_cast<std::uint16_t>(8000 + 40 * x);
      if (r2 < 1.0) v = static_cast<std::uint16_t>(20000 + 40000 * std::sqrt(1.0 - r2));
    }
  }
  make_core::IndexedPicture streaks;
  streaks.width = 80;
  streaks.height = 50;
  streaks.colours = make_core::random_colours(true);
  engine::stereo::RandomSource random(3);
  for (std::uint32_t i = 0; i < 80 * 50; ++i) {
    const bool keep = i >= 80 && random.below(10) != 0;
    streaks.indices.push_back(keep ? streaks.indices[i - 80] : random.below(16));
  }
  make_core::PinkNoise noise;
  noise.width = 100;
  noise.height = 64;
  noise.grey = true;
  auto pink = make_core::pink_noise_pattern(noise);
  ASSERT_TRUE(pink.ok()) << pink.reason();
  for (const auto* pattern : {&streaks, &pink.value().picture}) {
    for (const int n : {1, 2}) {
      const std::string name =
          std::string(pattern == &streaks ? "streaks" : "pink noise") + ", oversample " + std::to_string(n);
      auto s = with(120, n);
      s.seed = 11;
      const auto out = made(values, width, s, 2, pattern);
      const auto g = reveal::giveaway({out.indices, int(width), int(height)}, values);
      EXPECT_LT(std::abs(g.vertical.points()), pattern == &streaks ? 1.19 : 2.0) << name;
      EXPECT_LT(std::abs(g.horizontal.points()), 2.0) << name;

      const reveal::Geometry geometry{120, 1.0 / 3.0, n};
      const auto truth = reveal::true_levels(values, geometry);
      const auto read = reveal::reveal_centred({out.indices, int(width), int(height)}, geometry);
      EXPECT_GE(reveal::compare(read.levels, truth, int(width), reveal::level_range(geometry).far_shift).within_one_away,
                0.99)
          << name;
      if (n != 1) continue;
      linked::Linker linker(s.geometry, width);
      const auto shifts = make_core::pattern_shifts(11, height, pattern->width);
      for (std::uint32_t y = 0; y < height; ++y) {
        ASSERT_EQ(linker.link(std::span<const std::uint16_t>(values).subspan(std::size_t{y} * width, width)),
                  linked::Problem::None);
        const auto shift = shifts[y];
        for (std::uint32_t x = 0; x < width; ++x) {
          if (linker.same()[x] != x) continue;  // a linked pixel, which shows its group's colour
          ASSERT_EQ(out.indices[std::size_t{y} * width + x],
                    pattern->indices[std::size_t{y % pattern->height} * pattern->width + (x + shift) % pattern->width])
              << name << ", line " << y << ", pixel " << x;
        }
      }
    }
  }
}

// Crossed eyes fuse each pair the other way round, so the centred reveal reads a
// cross-eyed picture with the eyes swapped: its levels are those of the depth turned
// front to back, and turning them back gives the depth map. The plain picture, read
// the same way, does not.
TEST(LinkedCrossEyed, ReadWithTheEyesSwappedThePictureGivesTheDepthMap) {
  // Flats wide enough for the reveal's measure away from edges: a far left third, a
  // near block over a middle plane, a farthest right third.
  const std::uint32_t width = 640, height = 90;
  std::vector<std::uint16_t> values(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      values[std::size_t{y} * width + x] = x < 200 ? 10000 : x >= 440 ? 0 : y >= 20 && y < 70 ? 60000 : 30000;
    }
  }
  std::vector<std::uint16_t> turned(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) turned[i] = linked::cross_eyed_depth(values[i]);
  for (int n : {1, 3}) {
    auto s = with(120, n);
    s.cross_eyed = true;
    const reveal::Geometry g{120, 1.0 / 3.0, n};
    const int far_shift = reveal::level_range(g).far_shift;
    const auto truth = reveal::true_levels(turned, g);
    const auto crossed = made(values, width, s, 2);
    const auto read = reveal::reveal_centred({crossed.indices, int(width), int(height)}, g);
    const auto agreement = reveal::compare(read.levels, truth, int(width), far_shift);
    EXPECT_GE(agreement.within_one_away, 0.999) << "oversample " << n;
    EXPECT_GT(agreement.away_pixels, 0);
    // Every level read, turned back, is the map's depth to within two levels' steps.
    const double step = 65535.0 / reveal::level_range(g).depth;
    std::size_t close = 0, decided = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (read.levels[i] == reveal::kUnknown) continue;
      ++decided;
      const double back = linked::cross_eyed_depth(reveal::level_grey16(read.levels[i], g));
      if (std::abs(back - values[i]) <= 2 * step) ++close;
    }
    EXPECT_GE(double(close) / double(decided), 0.98) << "oversample " << n;

    s.cross_eyed = false;
    const auto plain = made(values, width, s, 2);
    const auto misread = reveal::compare(reveal::reveal_centred({plain.indices, int(width), int(height)}, g).levels,
                                         truth, int(width), far_shift);
    EXPECT_LT(misread.within_one_away, 0.5) << "oversample " << n;
  }
}

TEST(LinkedCrossEyed, TheParametersTextSaysSoAndReadsBack) {
  make_core::LinkedChoice choice;
  choice.cross_eyed = true;
  const auto s = std::get<LinkedSettings>(make_core::settle(choice));
  EXPECT_TRUE(s.cross_eyed);
  const std::string text = make_core::parameters_text(s);
  EXPECT_EQ(text, "method=linked eye-px=250 mu=0.3333333333333333 oversample=1 seed=1 cross-eyed=1");
  const auto read = make_core::parse_parameters(text);
  ASSERT_TRUE(read.ok()) << read.reason();
  EXPECT_EQ(read.value().method, make_core::Method::linked);
  EXPECT_EQ(read.value().cross_eyed, std::optional<bool>(true));
  EXPECT_EQ(make_core::parameters_text(with(250)), "method=linked eye-px=250 mu=0.3333333333333333 oversample=1 seed=1");
}

}  // namespace
