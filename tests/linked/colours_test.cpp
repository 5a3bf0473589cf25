// Tests of colouring linked samples: who takes whose colour, how often and in what
// order the free-colour source is asked, the free-colour sources, and the reduction
// of samples to output pixels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linked/colours.h"
#include "linked/line_model.h"

namespace {

using linked::Problem;

// A free-colour source that answers 100 + the pixel and remembers whom it was asked for.
struct Recorder {
  // A pointer, because the recorder is handed over by value: whichever copy is called, the pixels
  // land in the test's own vector.
  std::vector<std::size_t>* asked;
  std::uint16_t operator()(std::size_t x) {
    asked->push_back(x);
    return static_cast<std::uint16_t>(100 + x);
  }
};

struct ColourCase {
  const char* name;
  int oversample;
  std::vector<std::uint32_t> same;
  std::vector<std::uint16_t> colours;
  std::vector<std::size_t> asked;
};
// GoogleTest calls this to print a parameter, so a failure shows the case's name and not a dump of
// its bytes.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourSamplesTest : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourSamplesTest, LinkedSamplesCopyFreeSamplesAsk) {
  const ColourCase& c = GetParam();
  std::vector<std::size_t> asked;
  // The filler 0xEEEE is no answer the recorder gives in these cases, so a sample left unwritten
  // shows up in the comparison.
  std::vector<std::uint16_t> colours(c.same.size(), 0xEEEE);
  ASSERT_EQ(linked::colour_samples(c.same, c.oversample, Recorder{&asked}, std::span<std::uint16_t>(colours)),
            Problem::None);
  EXPECT_EQ(colours, c.colours);
  // Comparing the whole list checks the pixels asked, how often, and their left-to-right order at
  // once.
  EXPECT_EQ(asked, c.asked);
}

// In ThreeSamples, sample 3 goes through 1 to 0 and sample 5 through 2 to 0, so both take 100.
// Sample 4 is free and lies in pixel 4 / 3 = 1, which is asked and answers 101.
INSTANTIATE_TEST_SUITE_P(
    Links, ColourSamplesTest,
    testing::Values(
        ColourCase{"AllFree", 1, {0, 1, 2, 3}, {100, 101, 102, 103}, {0, 1, 2, 3}},
        // Sample 4 reaches 0 through 2: chains are followed, not just one step.
        ColourCase{"Chains", 1, {0, 1, 0, 1, 2, 5}, {100, 101, 100, 101, 100, 105}, {0, 1, 5}},
        // Two samples a pixel: pixel 0 holds two free samples and is asked once; pixel 2
        // holds none and is not asked at all.
        ColourCase{"TwoSamplesAskOncePerPixel", 2, {0, 1, 0, 3, 1, 0, 6, 7}, {100, 100, 100, 101, 100, 100, 103, 103}, {0, 1, 3}},
        ColourCase{"ThreeSamples", 3, {0, 0, 0, 1, 4, 2}, {100, 100, 100, 100, 101, 100}, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColourSamplesTest, RefusesLinksToTheRightAndLeavesTheColours) {
  // Sample 1 links right to 3. Sample 0 before it is free, so the empty list of questions below
  // proves that the links are checked before any colour is fetched.
  const std::vector<std::uint32_t> same = {0, 3, 2, 3};
  std::vector<std::uint16_t> colours(4, 7);
  std::vector<std::size_t> asked;
  EXPECT_EQ(linked::colour_samples(same, 1, Recorder{&asked}, std::span<std::uint16_t>(colours)), Problem::BadLinks);
  EXPECT_EQ(colours, std::vector<std::uint16_t>(4, 7));
  EXPECT_TRUE(asked.empty());
}

TEST(ColourSamplesTest, RefusesMismatchedLengths) {
  const std::vector<std::uint32_t> same = {0, 1, 2, 3, 4, 5};
  std::vector<std::uint16_t> short_colours(5);
  std::vector<std::uint16_t> colours(6);
  std::vector<std::size_t> asked;
  // Three refusals: six samples into five colours, six samples that do not divide into pixels of
  // four, and an oversample of 0, which has to be named as such and not as a length error.
  EXPECT_EQ(linked::colour_samples(same, 1, Recorder{&asked}, std::span<std::uint16_t>(short_colours)), Problem::LineSize);
  EXPECT_EQ(linked::colour_samples(same, 4, Recorder{&asked}, std::span<std::uint16_t>(colours)), Problem::LineSize);
  EXPECT_EQ(linked::colour_samples(same, 0, Recorder{&asked}, std::span<std::uint16_t>(colours)), Problem::Oversample);
  EXPECT_TRUE(asked.empty());
}

TEST(ReduceTest, EachPixelShowsItsMiddleSample) {
  struct Case {
    int oversample;
    std::size_t shown;
  };
  // The shown sample is half the oversample, rounded down: 3 gives 1, and 8 gives 4. Even counts
  // have no exact middle and take the right one of the two.
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{5, 2}, Case{8, 4}}) {
    SCOPED_TRACE(c.oversample);
    const auto n = static_cast<std::size_t>(c.oversample);
    EXPECT_EQ(linked::shown_sample(c.oversample), c.shown);
    std::vector<std::uint16_t> samples(3 * n);
    // Each sample holds its own index, so the output tells where it was read: four samples a pixel
    // must give 2, 6 and 10.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint16_t>(i);
    std::vector<std::uint16_t> out(3);
    ASSERT_EQ(linked::reduce(samples, c.oversample, out), Problem::None);
    EXPECT_EQ(out, (std::vector<std::uint16_t>{static_cast<std::uint16_t>(c.shown), static_cast<std::uint16_t>(n + c.shown),
                                               static_cast<std::uint16_t>(2 * n + c.shown)}));
  }
}

TEST(ReduceTest, RefusesAnOutputOfTheWrongWidth) {
  const std::vector<std::uint16_t> samples(12, 5);
  std::vector<std::uint16_t> out(5, 9);
  // Twelve samples at two a pixel need six outputs, not five, and the 9s must survive the refusal.
  EXPECT_EQ(linked::reduce(samples, 2, out), Problem::LineSize);
  EXPECT_EQ(out, std::vector<std::uint16_t>(5, 9));
  // Twelve is no multiple of 9 either, so this also fixes which problem is reported when both
  // apply.
  EXPECT_EQ(linked::reduce(samples, 9, out), Problem::Oversample);
}

TEST(RandomColoursTest, OneDrawOfTheCountPerPixelAsked) {
  linked_testing::TestDraw draw{.state = 1};
  // A twin draw with the same starting state, stepped once a pixel, predicts each colour.
  linked_testing::TestDraw expected_stream{.state = 1};
  linked::RandomColours colours(draw, 5);
  for (std::size_t x = 0; x < 20; ++x) {
    // Both ways of calling take turns on one stream; the extra first argument must not change or
    // add a draw.
    const std::uint16_t c = x % 2 == 0 ? colours(x) : colours(3, x);
    EXPECT_EQ(c, expected_stream(5));
    EXPECT_LT(c, 5);
  }
  // The count is read from the test's own draw, so the colours have to use that object and not a
  // copy of it.
  EXPECT_EQ(draw.calls, 20u);
}

TEST(PatternRowTest, PixelTakesEntryModuloTheRowLength) {
  const std::vector<std::uint16_t> row = {7, 8, 9};
  const linked::PatternRow colours(row);
  EXPECT_EQ(colours(0), 7);
  EXPECT_EQ(colours(2), 9);
  EXPECT_EQ(colours(3), 7);
  // 10 % 3 = 1, the entry 8. The empty row below has no length to divide by and answers 0.
  EXPECT_EQ(colours(10), 8);
  EXPECT_EQ(linked::PatternRow({})(4), 0);
}

TEST(PatternTest, LineTakesItsRowModuloTheRows) {
  const std::vector<std::uint16_t> entries = {1, 2, 3,   // row 0
                                              4, 5, 6};  // row 1
  const linked::Pattern colours(entries, 3, 2);
  EXPECT_EQ(colours(0, 0), 1);
  EXPECT_EQ(colours(1, 4), 5);
  EXPECT_EQ(colours(2, 2), 3);
  // Both coordinates wrap: row 5 % 2 = 1 and column 5 % 3 = 2 reach the last entry.
  EXPECT_EQ(colours(5, 5), 6);
  EXPECT_EQ(linked::Pattern(entries, 4, 2)(1, 1), 0) << "six entries cannot hold two rows of four";
  // A pattern without columns or rows answers 0 too, so no modulo by zero is taken.
  EXPECT_EQ(linked::Pattern(entries, 0, 2)(1, 1), 0);
  EXPECT_EQ(linked::Pattern(entries, 3, 0)(1, 1), 0);
}

}  // namespace
