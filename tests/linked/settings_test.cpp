// Tests of the settings' checks and of the separation each depth gets.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "linked/line_model.h"
#include "linked/settings.h"

namespace {

using linked::Problem;
using linked::Settings;

// One group of settings and the single problem `check` must report for it, `None` when they are
// all acceptable.
struct CheckCase {
  const char* name;
  Settings settings;
  Problem expected;
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Shortens the tables below, which vary only the three numbers; the last member stays true as it
// does by default.
Settings with(double eye, double mu, int oversample) { return Settings{eye, mu, oversample, true}; }

class CheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, NamesTheFirstBadSetting) { EXPECT_EQ(linked::check(GetParam().settings), GetParam().expected); }

// Every ordered comparison with NaN is false, so a check that only asks whether a value is too
// small or too large would let it through. The cases using it make sure it is refused.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The cases sit on and just beyond each limit. The eye separation may equal 1 or 100000 and the
// oversampling 1 or 8, but the depth of field must lie strictly between 0 and 1. The last case has
// two bad values and fixes which one is reported: the eye separation comes before the
// oversampling.
INSTANTIATE_TEST_SUITE_P(
    Settings, CheckTest,
    testing::Values(CheckCase{"Defaults", Settings{}, Problem::None},
                    CheckCase{"SmallestEye", with(1.0, 0.5, 1), Problem::None},
                    CheckCase{"LargestEyeMostSamples", with(100000.0, 0.5, 8), Problem::None},
                    CheckCase{"EyeBelowOnePixel", with(0.99, 0.5, 1), Problem::EyeSeparation},
                    CheckCase{"NegativeEye", with(-250.0, 0.5, 1), Problem::EyeSeparation},
                    CheckCase{"EyeTooWide", with(100000.5, 0.5, 1), Problem::EyeSeparation},
                    CheckCase{"EyeNotANumber", with(kNaN, 0.5, 1), Problem::EyeSeparation},
                    CheckCase{"EyeInfinite", with(kInfinity, 0.5, 1), Problem::EyeSeparation},
                    CheckCase{"NoDepthOfField", with(250.0, 0.0, 1), Problem::DepthOfField},
                    CheckCase{"DepthOfFieldReachesTheScreen", with(250.0, 1.0, 1), Problem::DepthOfField},
                    CheckCase{"NegativeDepthOfField", with(250.0, -0.2, 1), Problem::DepthOfField},
                    CheckCase{"DepthOfFieldNotANumber", with(250.0, kNaN, 1), Problem::DepthOfField},
                    CheckCase{"NoOversampling", with(250.0, 0.5, 0), Problem::Oversample},
                    CheckCase{"OversamplingAboveEight", with(250.0, 0.5, 9), Problem::Oversample},
                    CheckCase{"EyeCheckedBeforeOversampling", with(0.0, 0.5, 0), Problem::EyeSeparation}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DescribeTest, EveryProblemHasItsOwnSentence) {
  // A set keeps equal texts once, so two problems sharing a sentence would leave fewer than six. A
  // new problem has to be added to the list and to the count together.
  std::set<std::string> texts;
  for (Problem p : {Problem::None, Problem::EyeSeparation, Problem::DepthOfField, Problem::Oversample,
                    Problem::LineSize, Problem::BadLinks}) {
    const std::string text(linked::describe(p));
    EXPECT_FALSE(text.empty());
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), 6u);
}

TEST(DefaultsTest, HundredDotsPerInchAndTwoAndAHalfInches) {
  // A const object with no initializer compiles only while the type supplies its own defaults, and
  // those are the values checked here.
  const Settings defaults;
  // 250 and 750 are exact in binary, so plain equality is enough; a third is not, so it gets the
  // tolerant comparison.
  EXPECT_EQ(defaults.eye_px, 250.0);
  EXPECT_EQ(linked::eye_pixels(300.0, 2.5), 750.0);
  EXPECT_DOUBLE_EQ(defaults.mu, 1.0 / 3.0);
  EXPECT_EQ(defaults.oversample, 1);
  EXPECT_TRUE(defaults.remove_hidden);
}

// `expected` counts samples, not pixels, so it grows with the oversampling: depth 32768 gives 114
// at one sample and 455 at four.
struct SeparationCase {
  const char* name;
  Settings settings;
  std::uint16_t depth;
  std::size_t expected;
};
void PrintTo(const SeparationCase& c, std::ostream* os) { *os << c.name; }

class SeparationTest : public testing::TestWithParam<SeparationCase> {};

// The table includes a result of exactly one half, 20.5, which must go up to 21, and one of 0.09,
// which must come out as 0 rather than be raised to 1.
TEST_P(SeparationTest, RoundsTheSightLinesCrossing) {
  EXPECT_EQ(linked::separation(GetParam().settings, GetParam().depth), GetParam().expected);
}

// (1 - mu z) E / (2 - mu z): half the eye separation at the far plane, shrinking nearer.
INSTANTIATE_TEST_SUITE_P(
    Depths, SeparationTest,
    testing::Values(SeparationCase{"FarPlaneIsHalfTheEyes", Settings{}, 0, 125},
                    SeparationCase{"NearPlane", Settings{}, 65535, 100},             // (2/3) 250 / (5/3)
                    SeparationCase{"Midway", Settings{}, 32768, 114},                // 113.64
                    SeparationCase{"MidwayFourSamples", with(250.0, 1.0 / 3, 4), 32768, 455},  // 454.55
                    SeparationCase{"HalfRoundsUp", with(41.0, 1.0 / 3, 1), 0, 21},   // 20.5
                    SeparationCase{"OddSamples", with(41.0, 1.0 / 3, 2), 0, 41},
                    SeparationCase{"DeepField", with(250.0, 0.5, 1), 65535, 83},     // 125 / 1.5
                    SeparationCase{"NarrowEyesNearPlane", with(1.0, 0.9, 1), 65535, 0}),  // 0.09
    [](const auto& info) { return std::string(info.param.name); });

TEST(SeparationTest, AgreesWithTheSightLinesAtEveryThousandthDepth) {
  // The settings mix whole and fractional eye separations with one, three and eight samples, so
  // rounding is compared at several scales.
  for (const Settings& settings : {Settings{}, with(40.0, 1.0 / 3, 1), with(97.5, 0.45, 3), with(600.0, 0.2, 8)}) {
    // The steps run from 0 to 65000, 66 depths for each setting; the near plane at 65535 is not
    // among them and is covered by the table above.
    for (int v = 0; v <= 65535; v += 1000) {
      const auto depth = static_cast<std::uint16_t>(v);
      EXPECT_EQ(linked::separation(settings, depth), linked_testing::model_separation(settings, depth))
          << "eye " << settings.eye_px << " mu " << settings.mu << " depth " << v;
    }
  }
}

TEST(SeparationTest, FourSamplesShowQuarterPixelSteps) {
  // Along the whole depth range the separation at one sample per pixel takes 26 values;
  // at four per pixel it takes four times as many steps, most of them no whole pixel.
  std::set<std::size_t> whole;
  std::set<std::size_t> quarter;
  // The counter is an int because a 16-bit one would wrap from 65535 to 0 and the loop would never
  // end.
  for (int v = 0; v <= 65535; ++v) {
    whole.insert(linked::separation(Settings{}, static_cast<std::uint16_t>(v)));
    quarter.insert(linked::separation(with(250.0, 1.0 / 3, 4), static_cast<std::uint16_t>(v)));
  }
  // One sample gives every whole number from 100 to 125, which is 26 values.
  EXPECT_EQ(whole.size(), 26u);
  // Four samples give every count from 400 to 500: 100 steps, four times the 25 above, and so 101
  // values.
  EXPECT_EQ(quarter.size(), 101u);
}

}  // namespace
