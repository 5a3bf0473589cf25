// Tests of whole lines and pictures: every kept pair shows one colour, the stereogram
// repeats at the separation over flat ground, oversampled lines repeat as their
// sample separations say, the same stream gives the same picture, and the random
// stream and the pattern are used as promised.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "linked/line_model.h"
#include "linked/picture.h"

namespace {

using linked::Linker;
using linked::Problem;
using linked::Settings;
using linked_testing::model_pairs;
using linked_testing::runs;
using linked_testing::TestDraw;

// Depth runs from 0 at the far plane to 65535 at the near plane. With the default settings these
// two ends give separations of 125 and 100 pixels.
constexpr std::uint16_t kFar = 0;
constexpr std::uint16_t kNear = 65535;

// A picture of `width` x `height`: far ground with a near square in the middle, its
// left half raised to `near` and its right half to `near` / 2.
std::vector<std::uint16_t> square_picture(std::size_t width, std::size_t height, std::uint16_t near) {
  // The whole picture starts at the far plane, and the loops then raise only the middle half of
  // the rows and columns. For 400 x 40 that is rows 10 to 29 and columns 100 to 299, with the step
  // down to half height at column 200.
  std::vector<std::uint16_t> depth(width * height, kFar);
  for (std::size_t y = height / 4; y < 3 * height / 4; ++y) {
    for (std::size_t x = width / 4; x < 3 * width / 4; ++x) {
      // The division promotes to int, hence the cast back; it rounds down, so 65535 gives 32767.
      depth[y * width + x] = x < width / 2 ? near : static_cast<std::uint16_t>(near / 2);
    }
  }
  return depth;
}

// Each call starts a fresh draw at `seed`, so equal seeds replay the same stream whatever ran
// before. The height is worked out from the depth count, so `width` must not be zero and must
// divide that count.
std::vector<std::uint16_t> random_picture(std::span<const std::uint16_t> depth, std::size_t width, const Settings& settings,
                                          std::uint32_t seed) {
  TestDraw draw{.state = seed};
  linked::RandomColours colours(draw);
  std::vector<std::uint16_t> out(depth.size());
  // An ASSERT can't be used in a function that returns a value. On failure EXPECT records the
  // problem and the caller still gets a vector of the right size.
  EXPECT_EQ(linked::make_picture(depth, width, depth.size() / width, settings, colours, std::span<std::uint16_t>(out)),
            Problem::None);
  return out;
}

// One line of depths, not a picture: the test takes its width from `depth.size()`.
struct ConsistencyCase {
  const char* name;
  std::vector<std::uint16_t> depth;
  Settings settings;
};
// GoogleTest finds this by argument lookup, so it must stay in the namespace of the case type.
// Without it a failure would print the raw bytes of the case.
void PrintTo(const ConsistencyCase& c, std::ostream* os) { *os << c.name; }

class LineConsistencyTest : public testing::TestWithParam<ConsistencyCase> {};

// Links one line, colours its samples, then looks up the pairs that the test model lists for the
// same depths. Taking the pairs from the model rather than from `linker.same()` means a link the
// linker missed shows up as two different colours.
TEST_P(LineConsistencyTest, EveryKeptPairShowsOneColour) {
  const ConsistencyCase& c = GetParam();
  Linker linker(c.settings, c.depth.size());
  ASSERT_EQ(linker.link(c.depth), Problem::None);
  TestDraw draw;
  linked::RandomColours free(draw);
  // Sized in samples, not pixels: a line of 640 pixels at four samples a pixel needs 2560 entries.
  std::vector<std::uint16_t> samples(linker.samples());
  ASSERT_EQ(linked::colour_samples(linker.same(), c.settings.oversample, free, std::span<std::uint16_t>(samples)),
            Problem::None);
  const auto pairs = model_pairs(c.depth, c.settings);
  // Without this an empty list of pairs would let the loop pass having compared nothing.
  ASSERT_FALSE(pairs.empty());
  for (const auto& pair : pairs) {
    // `left` and `right` are sample indices, so they index `samples` directly at every
    // oversampling.
    ASSERT_EQ(samples[pair.left], samples[pair.right]) << "samples " << pair.left << " and " << pair.right;
  }
  // Only at one sample a pixel do the sample line and the output line have the same length and
  // meaning. The second draw starts from the same default state as the first, so both routes see
  // the same colours in the same order.
  if (c.settings.oversample == 1) {
    std::vector<std::uint16_t> out(c.depth.size());
    TestDraw again;
    linked::RandomColours free_again(again);
    ASSERT_EQ(linked::make_line(c.depth, c.settings, free_again, std::span<std::uint16_t>(out)), Problem::None);
    EXPECT_EQ(out, samples) << "at one sample a pixel the output is the sample line";
  }
}

// Six lines are 640 pixels wide and the last is 320. The bar and the slot put sudden depth steps
// in both directions, the ramp changes gradually, and the noise changes from pixel to pixel. The
// last case turns hidden-point removal off. The case names become test names, so they must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineConsistencyTest,
    testing::Values(ConsistencyCase{"NearBar", runs({{300, kFar}, {20, kNear}, {320, kFar}}), Settings{}},
                    ConsistencyCase{"FarSlot", runs({{300, kNear}, {20, kFar}, {320, kNear}}), Settings{}},
                    ConsistencyCase{"Ramp", linked_testing::ramp(640, kFar, kNear), Settings{}},
                    ConsistencyCase{"Noise", linked_testing::noise(640, 11, 0, 65535), Settings{}},
                    ConsistencyCase{"NearBarFourSamples", runs({{300, kFar}, {20, kNear}, {320, kFar}}), Settings{250, 1.0 / 3, 4, true}},
                    ConsistencyCase{"NoiseThreeSamples", linked_testing::noise(640, 12, 0, 65535), Settings{99.5, 0.4, 3, true}},
                    ConsistencyCase{"NoiseEightSamplesSeenThrough", linked_testing::noise(320, 13, 0, 65535), Settings{60, 0.5, 8, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the stereogram's rule on `out`: a pixel whose point lies on flat ground (no
// other depth within the ray test's reach of it, so it is seen and keeps its pair)
// shows the colour of the pixel one separation to its left.
void expect_repeats_over_flat_ground(std::span<const std::uint16_t> depth, std::span<const std::uint16_t> out,
                                     std::size_t width, const Settings& settings) {
  // The flat stretch needed on either side of the point, in pixels. The defaults give 250 / 3 / 4
  // = 20.8, cut to 20, plus 1 = 21; an eye separation of 90 with mu 0.5 gives 11 + 1 = 12.
  const std::size_t reach = static_cast<std::size_t>(settings.mu * settings.eye_px / 4.0) + 1;
  std::size_t checked = 0;
  for (std::size_t y = 0; y < depth.size() / width; ++y) {
    const auto row = depth.subspan(y * width, width);
    const auto colours = out.subspan(y * width, width);
    for (std::size_t x = 0; x < width; ++x) {
      // `separation` counts samples, and here the result is used as pixels, so this helper holds
      // only for settings with one sample a pixel.
      const std::size_t s = linked::separation(settings, row[x]);
      // An odd separation puts its extra pixel on the right: for 125 the pair reaches 62 to the
      // left of the point and 63 to the right. For small x the subtraction wraps round, so
      // `centre` means nothing until the next line has ruled out x < s.
      const std::size_t centre = x - (s - s / 2);  // the point whose pair ends at x
      if (x < s || centre < reach || centre + reach >= width) continue;
      // The window covers `centre` - `reach` to `centre` + `reach` inclusive. Comparing with
      // `row[x]` also proves that the point itself has the depth from which `s` was taken, since x
      // lies to the right of that point.
      const bool flat = std::all_of(row.begin() + static_cast<std::ptrdiff_t>(centre - reach),
                                    row.begin() + static_cast<std::ptrdiff_t>(centre + reach + 1),
                                    [&](std::uint16_t d) { return d == row[x]; });
      if (!flat) continue;
      // A failure leaves only this helper; the calling test goes on to its next settings.
      ASSERT_EQ(colours[x], colours[x - s]) << "row " << y << " pixel " << x << " separation " << s;
      ++checked;
    }
  }
  // Guards against a pass in which nearly every pixel was skipped. The first separation of each
  // row can't be checked, nor can places near a depth step, so the bound is a third rather than
  // the whole picture.
  EXPECT_GT(checked, depth.size() / 3);
}

TEST(MakePictureTest, FlatGroundRepeatsAtItsSeparation) {
  constexpr std::size_t kWidth = 400;
  constexpr std::size_t kHeight = 40;
  // Both settings use one sample a pixel, as the helper needs; their far separations are 125 and
  // 45.
  for (const Settings& settings : {Settings{}, Settings{90.0, 0.5, 1, true}}) {
    const auto depth = square_picture(kWidth, kHeight, kNear);
    const auto out = random_picture(depth, kWidth, settings, 1);
    expect_repeats_over_flat_ground(depth, out, kWidth, settings);
  }
}

TEST(MakePictureTest, FlatLineIsItsFirstPeriodOverAndOver) {
  const auto depth = runs({{300, 32768}});  // separation 114
  const auto out = random_picture(depth, depth.size(), Settings{}, 5);
  // Comparing with x % 114 rather than x - 114 ties every pixel straight to the first period, so
  // pixel 250 must equal pixel 22.
  for (std::size_t x = 114; x < out.size(); ++x) ASSERT_EQ(out[x], out[x % 114]) << "pixel " << x;
}

struct PeriodCase {
  const char* name;
  Settings settings;
  // Counted in samples at the far plane, which is half the eye separation times the oversampling:
  // 40.5 / 2 x 4 = 81.
  std::size_t sample_separation;
  std::size_t exact_period;  // sample separation / gcd(sample separation, oversample), in pixels
};
void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }

class OversampledFlatTest : public testing::TestWithParam<PeriodCase> {};

// Over flat ground an oversampled line repeats its samples every sample separation; the
// pixels show one sample each, so they repeat exactly only once the shown sample comes
// round again, and in between repeat at the nearest whole pixels but once a period.
TEST_P(OversampledFlatTest, RepeatsAtTheSampleSeparation) {
  const PeriodCase& c = GetParam();
  const auto depth = runs({{600, kFar}});
  // Checks the table's own figure first, since the periods below are derived from it.
  ASSERT_EQ(linked::separation(c.settings, kFar), c.sample_separation);
  const auto out = random_picture(depth, depth.size(), c.settings, 9);

  // After this many pixels the samples have moved by a whole number of separations. With 82
  // samples at four a pixel, 41 pixels are 164 samples, exactly two separations.
  for (std::size_t x = c.exact_period; x < out.size(); ++x) {
    ASSERT_EQ(out[x], out[x - c.exact_period]) << "pixel " << x;
  }
  const auto n = static_cast<std::size_t>(c.settings.oversample);
  // The whole pixel counts on either side of the true separation: 81 samples at four a pixel are
  // 20.25 pixels, giving 20 and 21. When the division is exact, as with 60 / 3, both are 20.
  const std::size_t shorter = c.sample_separation / n;
  const std::size_t longer = (c.sample_separation + n - 1) / n;
  std::size_t misses = 0;
  // Starting at the larger step keeps both subtractions from going below zero.
  for (std::size_t x = longer; x < out.size(); ++x) {
    if (out[x] != out[x - shorter] && out[x] != out[x - longer]) ++misses;
  }
  // The number of separations that fit in the line, which bounds the misses. For 600 pixels at two
  // samples and a separation of 41 it is 29.3, so at most 30 misses pass.
  const double periods = static_cast<double>(out.size()) * n / static_cast<double>(c.sample_separation);
  EXPECT_LE(static_cast<double>(misses), periods + 1.0);
}

// The exact period depends on the common factor: 60 samples at three a pixel share the factor 3
// and repeat after 20 pixels, while 61 share none and need 61.
INSTANTIATE_TEST_SUITE_P(
    Separations, OversampledFlatTest,
    testing::Values(PeriodCase{"TwoSamplesHalfPixel", Settings{41.0, 1.0 / 3, 2, true}, 41, 41},
                    PeriodCase{"ThreeSamplesThirdPixel", Settings{122.0 / 3, 1.0 / 3, 3, true}, 61, 61},
                    PeriodCase{"ThreeSamplesWholePixels", Settings{40.0, 1.0 / 3, 3, true}, 60, 20},
                    PeriodCase{"FourSamplesQuarterPixel", Settings{40.5, 1.0 / 3, 4, true}, 81, 81},
                    PeriodCase{"FourSamplesHalfPixel", Settings{41.0, 1.0 / 3, 4, true}, 82, 41},
                    PeriodCase{"EightSamplesHalfPixel", Settings{41.0, 1.0 / 3, 8, true}, 164, 41}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakePictureTest, EqualsTheLinesOneByOne) {
  // At one sample a pixel the picture colours pixels straight from the links, where a
  // line goes through the reduction: both must agree. The stream runs on row to row.
  constexpr std::size_t kWidth = 300;
  constexpr std::size_t kHeight = 12;
  for (const Settings& settings : {Settings{}, Settings{120.0, 0.3, 1, false}, Settings{120.0, 0.3, 3, true}}) {
    const auto depth = square_picture(kWidth, kHeight, 50000);
    const auto picture = random_picture(depth, kWidth, settings, 77);
    TestDraw draw{.state = 77};
    // Made once, outside the row loop, so that each line continues the stream where the last one
    // stopped. A new one per row would match the picture only in row 0.
    linked::RandomColours colours(draw);
    for (std::size_t y = 0; y < kHeight; ++y) {
      std::vector<std::uint16_t> line(kWidth);
      ASSERT_EQ(linked::make_line(std::span(depth).subspan(y * kWidth, kWidth), settings, colours,
                                  std::span<std::uint16_t>(line)),
                Problem::None);
      ASSERT_TRUE(std::equal(line.begin(), line.end(), picture.begin() + static_cast<std::ptrdiff_t>(y * kWidth)))
          << "row " << y << " oversample " << settings.oversample;
    }
  }
}

TEST(MakePictureTest, SameStreamSamePictureOtherStreamOtherPicture) {
  constexpr std::size_t kWidth = 320;
  const auto depth = square_picture(kWidth, 16, kNear);
  for (const Settings& settings : {Settings{}, Settings{250.0, 1.0 / 3, 4, true}}) {
    const auto first = random_picture(depth, kWidth, settings, 3);
    EXPECT_EQ(random_picture(depth, kWidth, settings, 3), first);
    const auto other = random_picture(depth, kWidth, settings, 4);
    // Counts the positions where the two pictures differ: the second function gives 1 or 0 and the
    // first adds them up. The size_t start value sets the type of the sum.
    const auto differing = std::inner_product(first.begin(), first.end(), other.begin(), std::size_t{0}, std::plus<>(),
                                              [](std::uint16_t a, std::uint16_t b) { return a != b ? 1u : 0u; });
    // Linked pixels agree or differ together, so the count varies more than independent pixels
    // would; half leaves ample room below the expected 15 / 16.
    EXPECT_GT(differing, first.size() / 2) << "16 colours differ at 15 of 16 pixels";
  }
}

// Works out the expected number of draws from the links alone, then compares it with the calls the
// picture made. A sample is free when `same()` points to itself.
TEST(MakePictureTest, DrawsOncePerPixelHoldingAFreeSample) {
  constexpr std::size_t kWidth = 320;
  constexpr std::size_t kHeight = 8;
  const auto depth = square_picture(kWidth, kHeight, kNear);
  for (const Settings& settings : {Settings{}, Settings{250.0, 1.0 / 3, 4, true}}) {
    std::size_t expected = 0;
    Linker linker(settings, kWidth);
    const auto n = static_cast<std::size_t>(settings.oversample);
    for (std::size_t y = 0; y < kHeight; ++y) {
      ASSERT_EQ(linker.link(std::span(depth).subspan(y * kWidth, kWidth)), Problem::None);
      for (std::size_t p = 0; p < kWidth; ++p) {
        bool holds_free = false;
        // Pixel p owns samples p * n to p * n + n - 1, so at four samples pixel 2 owns 8 to 11.
        // The flag counts a pixel once even if several of its samples are free.
        for (std::size_t i = p * n; i < (p + 1) * n; ++i) holds_free = holds_free || linker.same()[i] == i;
        expected += holds_free ? 1 : 0;
      }
    }
    TestDraw draw;
    linked::RandomColours colours(draw);
    std::vector<std::uint16_t> out(depth.size());
    ASSERT_EQ(linked::make_picture(depth, kWidth, kHeight, settings, colours, std::span<std::uint16_t>(out)), Problem::None);
    // The calls are read from `draw` itself, so `RandomColours` has to work on this object and not
    // on a copy.
    EXPECT_EQ(draw.calls, expected);
    EXPECT_GE(draw.calls, kHeight * 125);  // at least the first period of every row
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint16_t c) { return c < 16; }));
  }
}

TEST(MakePictureTest, FreePixelsTakeTheirRowsPatternEntry) {
  // Flat far ground: the first 20 pixels of each row are free and show the pattern,
  // rows taken in turn; the rest repeat them.
  constexpr std::size_t kWidth = 70;
  constexpr std::size_t kHeight = 5;
  constexpr std::size_t kPatternWidth = 7;
  constexpr std::size_t kPatternRows = 3;
  std::vector<std::uint16_t> entries(kPatternWidth * kPatternRows);
  // The 21 entries are all different, 300 to 320, so a wrong row or column gives a wrong value.
  std::iota(entries.begin(), entries.end(), std::uint16_t{300});
  const std::vector<std::uint16_t> depth(kWidth * kHeight, kFar);
  std::vector<std::uint16_t> out(depth.size());
  const Settings settings{40.0, 1.0 / 3, 1, true};
  ASSERT_EQ(linked::make_picture(depth, kWidth, kHeight, settings, linked::Pattern(entries, kPatternWidth, kPatternRows),
                                 std::span<std::uint16_t>(out)),
            Problem::None);
  for (std::size_t y = 0; y < kHeight; ++y) {
    for (std::size_t x = 0; x < kWidth; ++x) {
      // The linked source is found first and only then wrapped into the pattern. Pixel 45 of row 4
      // comes from pixel 5 and pattern row 1, so it shows entry 12, which is 312. Pixel 20 shows
      // column 0, not 20 % 7 = 6.
      const std::size_t source = x % 20;
      EXPECT_EQ(out[y * kWidth + x], entries[(y % kPatternRows) * kPatternWidth + source % kPatternWidth])
          << "row " << y << " pixel " << x;
    }
  }
}

TEST(MakeLineTest, HiddenPixelsOfANearBarTakeThePatternRow) {
  // Free pixels 0..19, 47 and 52..56 (worked out in the linking tests).
  const auto depth = runs({{40, kFar}, {4, kNear}, {36, kFar}});
  // Shorter than the 80-pixel line, so the entries wrap: pixel 47 takes entry 1, value 1001.
  std::vector<std::uint16_t> row(23);
  std::iota(row.begin(), row.end(), std::uint16_t{1000});
  std::vector<std::uint16_t> out(depth.size());
  ASSERT_EQ(linked::make_line(depth, Settings{40.0, 1.0 / 3, 1, true}, linked::PatternRow(row), std::span<std::uint16_t>(out)),
            Problem::None);
  for (std::size_t x : {0u, 5u, 19u, 47u, 52u, 56u}) EXPECT_EQ(out[x], row[x % row.size()]) << "pixel " << x;
  // The near separation is 16, so the point at 40 links pixels 32 and 48.
  EXPECT_EQ(out[48], out[32]) << "the bar's pair";
  EXPECT_EQ(out[57], out[37]);
  // The point at 57 links 47 to 67, so a colour from a hidden pixel is passed on: 67 shows 1001,
  // not its own entry 1021.
  EXPECT_EQ(out[67], out[47]);
}

TEST(MakePictureTest, RefusesBadRequestsAndLeavesTheOutput) {
  const std::vector<std::uint16_t> depth(60, kFar);
  // The random colours lie below 16, so writing even one of them over a 42 would be seen.
  std::vector<std::uint16_t> out(60, 42);
  TestDraw draw;
  linked::RandomColours colours(draw);
  const auto unchanged = [&] { return std::all_of(out.begin(), out.end(), [](std::uint16_t c) { return c == 42; }); };
  // 7 x 8 is 56, which doesn't match the 60 depths.
  EXPECT_EQ(linked::make_picture(depth, 7, 8, Settings{}, colours, std::span<std::uint16_t>(out)), Problem::LineSize);
  EXPECT_EQ(linked::make_picture(depth, 10, 6, Settings{0.5, 0.3, 1, true}, colours, std::span<std::uint16_t>(out)),
            Problem::EyeSeparation);
  EXPECT_EQ(linked::make_picture(depth, 10, 6, Settings{100, 0.3, 9, true}, colours, std::span<std::uint16_t>(out)),
            Problem::Oversample);
  EXPECT_EQ(linked::make_picture(depth, 10, 6, Settings{}, colours, std::span<std::uint16_t>(out).first(59)),
            Problem::LineSize);
  // The true product doesn't fit in size_t; it wraps to SIZE_MAX - 3. The request must still come
  // back as a size problem.
  EXPECT_EQ(linked::make_picture(depth, SIZE_MAX / 2, 4, Settings{}, colours, std::span<std::uint16_t>(out)),
            Problem::LineSize);
  EXPECT_EQ(linked::make_line(std::span(depth).first(10), Settings{}, colours, std::span<std::uint16_t>(out).first(9)),
            Problem::LineSize);
  EXPECT_TRUE(unchanged());
  // A refusal comes before any colour is drawn, so the caller's stream stays where it was.
  EXPECT_EQ(draw.calls, 0u);
}

// Zero pixels is a valid request, with or without a width. It calls `make_picture` directly
// because `random_picture` would divide by a width of zero.
TEST(MakePictureTest, EmptyPicture) {
  TestDraw draw;
  linked::RandomColours colours(draw);
  EXPECT_EQ(linked::make_picture({}, 0, 0, Settings{}, colours, {}), Problem::None);
  EXPECT_EQ(linked::make_picture({}, 640, 0, Settings{}, colours, {}), Problem::None);
  EXPECT_EQ(draw.calls, 0u);
}

}  // namespace
