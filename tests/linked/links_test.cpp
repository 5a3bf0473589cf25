// Tests of the linking rules: where a point's pair lies, which points the ray test
// hides, how new links merge into old ones, and the links of whole hand-made lines
// against the geometric model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "linked/line_model.h"
#include "linked/links.h"

namespace {

using linked::Linker;
using linked::Pair;
using linked::Problem;
using linked::Settings;
using linked_testing::free_samples;
using linked_testing::group_starts;
using linked_testing::model_group_starts;
using linked_testing::model_pairs;
using linked_testing::runs;
using linked_testing::span_of;

constexpr std::uint16_t kFar = 0;
constexpr std::uint16_t kNear = 65535;

// Eyes 40 pixels apart: the far plane's separation is 20, the near plane's 16, and a
// line of sight from the far plane climbs to the near plane within 3.33 pixels.
Settings narrow_eyes(int oversample = 1, bool remove_hidden = true) {
  return Settings{40.0, 1.0 / 3.0, oversample, remove_hidden};
}

std::vector<std::size_t> joined(std::vector<std::size_t> a, const std::vector<std::size_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The line's links from a fresh linker.
std::vector<std::uint32_t> link(const std::vector<std::uint16_t>& depth, const Settings& settings) {
  Linker linker(settings, depth.size());
  EXPECT_EQ(linker.link(depth), Problem::None);
  return {linker.same().begin(), linker.same().end()};
}

// ---- pair_at

struct PairCase {
  const char* name;
  std::size_t centre, separation, samples;
  std::optional<Pair> expected;
};
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class PairAtTest : public testing::TestWithParam<PairCase> {};

TEST_P(PairAtTest, CentresThePairOnThePoint) {
  const PairCase& c = GetParam();
  EXPECT_EQ(linked::pair_at(c.centre, c.separation, c.samples), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, PairAtTest,
    testing::Values(PairCase{"FirstWholePair", 10, 20, 30, Pair{0, 20}},
                    PairCase{"LeftEndOffTheLine", 9, 20, 30, std::nullopt},
                    PairCase{"LastWholePair", 19, 20, 30, Pair{9, 29}},
                    PairCase{"RightEndOffTheLine", 20, 20, 30, std::nullopt},
                    PairCase{"OddSeparationLeansRight", 10, 5, 30, Pair{8, 13}},
                    PairCase{"OddSeparationAtTheLeftEnd", 2, 5, 30, Pair{0, 5}},
                    PairCase{"Neighbours", 5, 1, 10, Pair{5, 6}},
                    PairCase{"NoSeparation", 5, 0, 10, std::nullopt},
                    PairCase{"WiderThanTheLine", 10, 40, 30, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the ray test

struct HiddenCase {
  const char* name;
  std::vector<std::uint16_t> depth;
  Settings settings;
  std::vector<std::size_t> hidden;  // every sample whose point is hidden
};
void PrintTo(const HiddenCase& c, std::ostream* os) { *os << c.name; }

class SeenByBothEyesTest : public testing::TestWithParam<HiddenCase> {};

TEST_P(SeenByBothEyesTest, HidesExactlyThePointsBehindANearerSurface) {
  const HiddenCase& c = GetParam();
  std::vector<std::size_t> hidden;
  const std::size_t samples = c.depth.size() * static_cast<std::size_t>(c.settings.oversample);
  for (std::size_t x = 0; x < samples; ++x) {
    if (!linked::seen_by_both_eyes(c.depth, c.settings, x)) hidden.push_back(x);
  }
  EXPECT_EQ(hidden, c.hidden);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SeenByBothEyesTest,
    testing::Values(
        // A far point is hidden when a near surface is 1, 2 or 3 pixels to either side:
        // its lines of sight reach depth 0.3 t over the pixel t away.
        HiddenCase{"NearBarOverFarGround", runs({{40, kFar}, {4, kNear}, {36, kFar}}), narrow_eyes(),
                   {37, 38, 39, 44, 45, 46}},
        HiddenCase{"FlatLineHidesNothing", runs({{50, 30000}}), narrow_eyes(), {}},
        // Depth 0.6 blocks the sight lines at t = 1 and 2 only.
        HiddenCase{"LowBarHidesTwoEachSide", runs({{20, kFar}, {3, 39322}, {20, kFar}}), narrow_eyes(),
                   {18, 19, 23, 24}},
        // A point on the bar looks over the far ground: nothing of the bar is hidden,
        // nor is the ground under a step down.
        HiddenCase{"StepUpHidesTheFootOfTheStep", runs({{30, kFar}, {30, kNear}}), narrow_eyes(), {27, 28, 29}},
        HiddenCase{"StepDownHidesTheFootOfTheStep", runs({{30, kNear}, {30, kFar}}), narrow_eyes(), {30, 31, 32}},
        // Two samples a pixel: the sight line climbs 0.15 a sample, so six samples
        // each side of the bar's eight are hidden.
        HiddenCase{"NearBarTwoSamples", runs({{40, kFar}, {4, kNear}, {36, kFar}}), narrow_eyes(2),
                   joined(span_of(74, 79), span_of(88, 93))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SeenByBothEyesTest, AgreesWithTheSightLinesOnRoughLines) {
  const Settings settings_list[] = {narrow_eyes(), Settings{}, Settings{97.3, 0.5, 3, true}, Settings{60.0, 0.2, 8, true}};
  for (const Settings& settings : settings_list) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      const auto depth = linked_testing::noise(120, seed, 0, 65535);
      const std::size_t samples = depth.size() * static_cast<std::size_t>(settings.oversample);
      for (std::size_t x = 0; x < samples; ++x) {
        ASSERT_EQ(linked::seen_by_both_eyes(depth, settings, x), linked_testing::model_seen(depth, settings, x))
            << "eye " << settings.eye_px << " oversample " << settings.oversample << " seed " << seed << " sample " << x;
      }
    }
  }
}

// ---- join

// Checks that after joining `pairs` in order every link points left and the groups are
// exactly the union-find's.
void expect_groups_of(std::size_t samples, const std::vector<Pair>& pairs) {
  std::vector<std::uint32_t> same(samples);
  std::iota(same.begin(), same.end(), 0u);
  for (const Pair& pair : pairs) linked::join(same, pair);
  for (std::size_t i = 0; i < samples; ++i) ASSERT_LE(same[i], i) << "sample " << i;
  EXPECT_EQ(group_starts(same), model_group_starts(samples, pairs));
}

struct JoinCase {
  const char* name;
  std::size_t samples;
  std::vector<Pair> pairs;
};
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class JoinTest : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinTest, KeepsEveryEarlierLink) { expect_groups_of(GetParam().samples, GetParam().pairs); }

INSTANTIATE_TEST_SUITE_P(
    Orders, JoinTest,
    testing::Values(JoinCase{"SharedRightEnd", 8, {{0, 5}, {2, 5}}},  // 5 already leads to 0
                    JoinCase{"SharedRightEndOtherOrder", 8, {{2, 5}, {0, 5}}},
                    JoinCase{"SharedLeftEnd", 8, {{1, 4}, {1, 6}}},
                    JoinCase{"ChainWalkedFromTheRight", 12, {{6, 9}, {3, 6}, {0, 3}, {1, 9}}},
                    JoinCase{"NestedPairs", 12, {{0, 11}, {2, 9}, {4, 7}, {2, 11}, {7, 9}}},
                    JoinCase{"AlreadyOneGroup", 6, {{0, 2}, {2, 4}, {0, 4}}},
                    JoinCase{"ReversedEnds", 6, {{4, 1}, {5, 1}}},
                    JoinCase{"SameSampleTwice", 6, {{3, 3}, {1, 3}}},
                    JoinCase{"RelinkCarriedTwice", 16, {{10, 15}, {5, 10}, {8, 15}, {2, 15}, {0, 8}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JoinTest, IgnoresAPairOffTheLine) {
  std::vector<std::uint32_t> same = {0, 1, 2, 3};
  linked::join(same, {1, 4});
  linked::join(same, {9, 2});
  EXPECT_EQ(same, (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

TEST(SeenByBothEyesTest, APointOffTheLineIsNotSeen) {
  EXPECT_FALSE(linked::seen_by_both_eyes(runs({{10, kFar}}), narrow_eyes(2), 20));
  EXPECT_TRUE(linked::seen_by_both_eyes(runs({{10, kFar}}), narrow_eyes(2), 19));
}

TEST(JoinTest, RandomPairsInRandomOrder) {
  std::mt19937 generator(2024);
  for (int round = 0; round < 50; ++round) {
    const std::size_t samples = 40;
    std::uniform_int_distribution<std::size_t> end(0, samples - 1);
    std::vector<Pair> pairs(30);
    for (auto& pair : pairs) pair = {end(generator), end(generator)};
    SCOPED_TRACE(round);
    expect_groups_of(samples, pairs);
  }
}

// ---- whole lines

TEST(LinkerTest, FlatLineLinksEveryPixelToTheOneASeparationLeft) {
  // Depth 0.5 with 40-pixel eyes: separation 18.
  const auto same = link(runs({{60, 32768}}), narrow_eyes());
  for (std::size_t x = 0; x < same.size(); ++x) {
    EXPECT_EQ(same[x], x < 18 ? x : x - 18) << "pixel " << x;
  }
}

struct FreeCase {
  const char* name;
  std::vector<std::uint16_t> depth;
  Settings settings;
  std::vector<std::size_t> free;
};
void PrintTo(const FreeCase& c, std::ostream* os) { *os << c.name; }

class FreePixelsTest : public testing::TestWithParam<FreeCase> {};

TEST_P(FreePixelsTest, LeavesFreeOnlyThePixelsNoPairReaches) {
  EXPECT_EQ(free_samples(link(GetParam().depth, GetParam().settings)), GetParam().free);
}

// Far ground separation 20, near 16; the ray test drops the far points within 3 pixels
// of a near surface. Worked by hand from the pairs each point asks for; a pixel is free
// when no chain of pairs leads from it to a pixel further left.
INSTANTIATE_TEST_SUITE_P(
    Lines, FreePixelsTest,
    testing::Values(
        // The bar's four points join 48..51 to 32..35 instead of 50..53 to 30..33, and
        // the six hidden points leave 47 and 54..56 without their partners.
        FreeCase{"NearBar", runs({{40, kFar}, {4, kNear}, {36, kFar}}), narrow_eyes(),
                 joined(span_of(0, 19), {47, 52, 53, 54, 55, 56})},
        // Seen through, the far points beside the bar keep their pairs, and two of them
        // tie the first period to itself: 12-32-48-28-8 and 13-33-49-29-9.
        FreeCase{"NearBarSeenThrough", runs({{40, kFar}, {4, kNear}, {36, kFar}}), narrow_eyes(1, false),
                 joined(joined(span_of(0, 11), span_of(14, 19)), {52, 53})},
        // Far points 47..49 hidden: 57 was 47's right end, and no other pair reaches it.
        FreeCase{"StepUp", runs({{50, kFar}, {50, kNear}}), narrow_eyes(), joined(span_of(0, 19), {57})},
        // Seen through: 18-38-58-42-22-2 and 19-39-59-43-23-3.
        FreeCase{"StepUpSeenThrough", runs({{50, kFar}, {50, kNear}}), narrow_eyes(1, false), span_of(0, 17)},
        // The separation grows by 4 at the step, leaving 58 and 59; the hidden far points
        // 50..52 leave their right ends 60..62.
        FreeCase{"StepDown", runs({{50, kNear}, {50, kFar}}), narrow_eyes(), joined(span_of(0, 15), span_of(58, 62))},
        FreeCase{"StepDownSeenThrough", runs({{50, kNear}, {50, kFar}}), narrow_eyes(1, false),
                 joined(span_of(0, 15), {58, 59})},
        FreeCase{"FlatLineTwoSamples", runs({{30, kFar}}), narrow_eyes(2), span_of(0, 39)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkerTest, RisingRampLeavesNothingFreeAfterTheFirstPeriod) {
  // As the separation shrinks the pairs' right ends move on by one pixel or stay, so
  // every pixel from the first right end on is some pair's right end.
  const auto free = free_samples(link(linked_testing::ramp(200, kFar, kNear), narrow_eyes()));
  ASSERT_FALSE(free.empty());
  EXPECT_LT(free.back(), 20u);
}

struct LineCase {
  const char* name;
  std::vector<std::uint16_t> depth;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint16_t> sphere_row(std::size_t width) {
  std::vector<std::uint16_t> row(width);
  const double centre = width / 2.0;
  const double radius = width / 3.0;
  for (std::size_t x = 0; x < width; ++x) {
    const double d = (x - centre) / radius;
    row[x] = d * d >= 1 ? 0 : static_cast<std::uint16_t>(std::lround(65535 * std::sqrt(1 - d * d)));
  }
  return row;
}

std::vector<std::uint16_t> wave(std::size_t width, double period) {
  std::vector<std::uint16_t> row(width);
  for (std::size_t x = 0; x < width; ++x) {
    row[x] = static_cast<std::uint16_t>(std::lround(32767.5 + 32767.5 * std::sin(x * 6.283185307179586 / period)));
  }
  return row;
}

const std::vector<LineCase> kLines = {
    {"Flat", runs({{160, 20000}})},
    {"StepUp", runs({{80, kFar}, {80, kNear}})},
    {"StepDown", runs({{80, kNear}, {80, kFar}})},
    {"NearBar", runs({{70, kFar}, {6, kNear}, {84, kFar}})},
    {"FarSlot", runs({{70, kNear}, {6, kFar}, {84, kNear}})},
    {"Staircase", runs({{40, 0}, {30, 16384}, {30, 32768}, {30, 49152}, {30, 65535}})},
    {"RisingRamp", linked_testing::ramp(160, kFar, kNear)},
    {"FallingRamp", linked_testing::ramp(160, kNear, kFar)},
    {"SphereRow", sphere_row(160)},
    {"ShortWave", wave(160, 23.0)},
    {"Noise", linked_testing::noise(160, 7, 0, 65535)},
};

struct SettingsCase {
  const char* name;
  Settings settings;
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

const std::vector<SettingsCase> kSettings = {
    {"NarrowEyes", narrow_eyes()},
    {"NarrowEyesSeenThrough", narrow_eyes(1, false)},
    {"OddEyes", Settings{37.0, 1.0 / 3.0, 1, true}},
    {"DeepField", Settings{55.5, 0.6, 1, true}},
    {"TwoSamples", narrow_eyes(2)},
    {"ThreeSamplesOddEyes", Settings{37.0, 1.0 / 3.0, 3, true}},
    {"EightSamples", Settings{45.25, 0.4, 8, true}},
    {"EightSamplesSeenThrough", Settings{45.25, 0.4, 8, false}},
};

class LinkerModelTest : public testing::TestWithParam<std::tuple<LineCase, SettingsCase>> {};

TEST_P(LinkerModelTest, GroupsAreExactlyThoseOfTheKeptPairs) {
  const auto& [line, setting] = GetParam();
  const auto same = link(line.depth, setting.settings);
  const auto pairs = model_pairs(line.depth, setting.settings);
  for (std::size_t i = 0; i < same.size(); ++i) ASSERT_LE(same[i], i) << "sample " << i;
  EXPECT_EQ(group_starts(same), model_group_starts(same.size(), pairs));
}

INSTANTIATE_TEST_SUITE_P(Lines, LinkerModelTest, testing::Combine(testing::ValuesIn(kLines), testing::ValuesIn(kSettings)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

TEST(LinkerTest, ReusedLinkerForgetsThePreviousLine) {
  const auto bar = runs({{70, kFar}, {6, kNear}, {84, kFar}});
  const auto flat = runs({{160, kFar}});
  Linker linker(narrow_eyes(3), 160);
  ASSERT_EQ(linker.link(bar), Problem::None);
  ASSERT_EQ(linker.link(flat), Problem::None);
  EXPECT_EQ(std::vector<std::uint32_t>(linker.same().begin(), linker.same().end()), link(flat, narrow_eyes(3)));
}

TEST(LinkerTest, RefusesALineOfAnotherLength) {
  Linker linker(narrow_eyes(2), 10);
  const auto before = std::vector<std::uint32_t>(linker.same().begin(), linker.same().end());
  EXPECT_EQ(linker.samples(), 20u);
  EXPECT_EQ(linker.link(runs({{11, kFar}})), Problem::LineSize);
  EXPECT_EQ(std::vector<std::uint32_t>(linker.same().begin(), linker.same().end()), before);
}

TEST(LinkerTest, BadSettingsRefuseEveryLine) {
  Linker linker(Settings{250.0, 1.0, 1, true}, 10);
  EXPECT_EQ(linker.problem(), Problem::DepthOfField);
  EXPECT_EQ(linker.link(runs({{10, kFar}})), Problem::DepthOfField);
  EXPECT_TRUE(linker.same().empty());
}

TEST(LinkerTest, EmptyLine) {
  Linker linker(Settings{}, 0);
  EXPECT_EQ(linker.link({}), Problem::None);
  EXPECT_TRUE(linker.same().empty());
}

}  // namespace
