// Tests of the random source: its fixed sequence from process start, and the scaled
// draw random(n), whose product is formed in 32 bits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "alzura/stereo/random_source.h"
#include "alzura/stereo/state.h"
#include "stereo_helpers.h"
#include "support/pictures.h"

namespace {

using stereo_testing::inverse_multiplier;
using stereo_testing::kMultiplier;
using stereo_testing::StereoTest;

// A state whose next step gives output v: the step is undone from a state that
// holds v in bits 16 to 30.
std::uint32_t state_before_output(std::uint16_t v, std::uint16_t low_bits = 0) {
  // The new state is composed directly: v in bits 16 to 30, low_bits below, bit 31 clear. A v
  // above 32767 would spill into bit 31 and come back from next_output as a different number.
  const std::uint32_t next = (static_cast<std::uint32_t>(v) << 16) | low_bits;
  // Inverts next = state * kMultiplier + 1 modulo 2^32. For v 0 with low_bits 0 the subtraction
  // wraps to 0xFFFFFFFF, which unsigned arithmetic defines and which is the value needed.
  return (next - 1u) * inverse_multiplier();
}

class NextOutputTest : public StereoTest {};

TEST_F(NextOutputTest, FirstEightOutputsFromProcessStart) {
  // The first entry can be checked by hand: from state 1 the step gives 22695477 + 1 = 22695478,
  // and 22695478 >> 16 is 346.
  const std::vector<std::uint16_t> expected = {346, 130, 10982, 1090, 11656, 7117, 17595, 6415};
  std::vector<std::uint16_t> got;
  for (int i = 0; i < 8; ++i) got.push_back(stereo::next_output(gen));
  EXPECT_EQ(got, expected);
}

TEST_F(NextOutputTest, StartsFromStateOne) { EXPECT_EQ(gen.random.state(), 1u); }

TEST_F(NextOutputTest, OneStepOfTheRecurrence) {
  // A seed with its top bit set makes the product exceed 32 bits, so the expected state relies on
  // unsigned wrap-around just as the source does.
  gen.random.seed(0x89ABCDEFu);
  const std::uint16_t v = stereo::next_output(gen);
  const std::uint32_t expected_state = 0x89ABCDEFu * kMultiplier + 1u;
  EXPECT_EQ(gen.random.state(), expected_state);
  EXPECT_EQ(v, (expected_state >> 16) & 0x7FFF) << "bit 31 is not part of the output";
}

TEST_F(NextOutputTest, OutputIgnoresBitThirtyOneAndTheLowSixteenBits) {
  // The two extremes of the low half: if any rounding or carry from bits 0 to 15 reached the
  // output, 0xFFFF would give 12346 instead of 12345.
  for (std::uint16_t low : {std::uint16_t{0}, std::uint16_t{0xFFFF}}) {
    gen.random.seed(state_before_output(12345, low));
    EXPECT_EQ(stereo::next_output(gen), 12345);
    // The same output with bit 31 of the new state set.
    const std::uint32_t next = (1u << 31) | (12345u << 16) | low;
    // Inverted by hand because state_before_output is given no way to set bit 31 apart from v.
    gen.random.seed((next - 1u) * inverse_multiplier());
    EXPECT_EQ(stereo::next_output(gen), 12345);
  }
}

// One draw: the forced 15-bit output, the range n and the expected (output * n) >> 15. The cases
// sit on both sides of a band edge, such as 2047 * 16 = 32752, which gives 0, and 2048 * 16 =
// 32768, which gives 1.
struct BandCase {
  const char* name;
  std::uint16_t output;
  std::uint16_t n;
  std::uint16_t result;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of the struct's raw bytes.
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class RandomTest : public StereoTest, public testing::WithParamInterface<BandCase> {};

TEST_P(RandomTest, ScalesTheOutputToTheRange) {
  const auto& c = GetParam();
  const std::uint32_t before = state_before_output(c.output);
  gen.random.seed(before);
  EXPECT_EQ(stereo::random(gen, c.n), c.result);
  // Comparing the whole state, not just the result, catches a draw that steps twice or not at all,
  // which would shift the draws that follow it.
  EXPECT_EQ(gen.random.state(), before * kMultiplier + 1u) << "exactly one step";
}

// For n 7 the band of result 3 is pinned at both ends: 14044 * 7 = 98308 just passes 3 * 32768 =
// 98304, while 18724 * 7 = 131068 stays just under 4 * 32768 = 131072.
INSTANTIATE_TEST_SUITE_P(
    Bands, RandomTest,
    testing::Values(BandCase{"SixteenFromZero", 0, 16, 0},
                    BandCase{"SixteenFrom2047", 2047, 16, 0},
                    BandCase{"SixteenFrom2048", 2048, 16, 1},
                    BandCase{"SixteenFrom4095", 4095, 16, 1},
                    BandCase{"SixteenFrom4096", 4096, 16, 2},
                    BandCase{"SixteenFrom16384", 16384, 16, 8},
                    BandCase{"SixteenFrom30719", 30719, 16, 14},
                    BandCase{"SixteenFrom30720", 30720, 16, 15},
                    BandCase{"SixteenFrom32767", 32767, 16, 15},
                    BandCase{"HundredFromTop", 32767, 100, 99},
                    BandCase{"HundredFromMiddle", 16384, 100, 50},
                    BandCase{"HundredBelowMiddle", 16383, 100, 49},
                    BandCase{"SevenLowestOfThree", 14044, 7, 3},
                    BandCase{"SevenBelowThree", 14043, 7, 2},
                    BandCase{"SevenHighestOfThree", 18724, 7, 3},
                    BandCase{"SevenAboveThree", 18725, 7, 4},
                    BandCase{"TwentyFiveFromTop", 32767, 25, 24},
                    BandCase{"OneAlwaysZero", 32767, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class RandomRangeTest : public StereoTest {};

TEST_F(RandomRangeTest, TopOutputGivesNMinusOneNeverN) {
  for (std::uint16_t n = 1; n <= 100; ++n) {
    // 32767 * n equals 32768 * n - n, so for these n the shift leaves n - 1. The seed is set again
    // for each n because a draw moves the state on.
    gen.random.seed(state_before_output(32767));
    EXPECT_EQ(stereo::random(gen, n), n - 1) << "n " << n;
  }
}

TEST_F(RandomRangeTest, BottomOutputGivesZero) {
  for (std::uint16_t n = 1; n <= 100; ++n) {
    gen.random.seed(state_before_output(0));
    EXPECT_EQ(stereo::random(gen, n), 0) << "n " << n;
  }
}

// random(16) is the top four of the output's 15 bits: a 16-bit product would wrap
// from output 4096 on (and a signed one from 2048 on).
TEST_F(RandomRangeTest, SixteenIsTheTopFourBitsOfEveryOutput) {
  // Runs through all 32768 outputs. 16 / 32768 is 1 / 2048, hence the expected v / 2048; ASSERT
  // stops at the first mismatch rather than reporting thousands.
  for (std::uint32_t v = 0; v < 32768; ++v) {
    gen.random.seed(state_before_output(static_cast<std::uint16_t>(v)));
    ASSERT_EQ(stereo::random(gen, 16), v / 2048) << "output " << v;
  }
}

TEST_F(RandomRangeTest, EachResultCoversItsRunOfOutputs) {
  // With n 100 every result 0 to 99 occurs, each for 327 or 328 consecutive outputs.
  std::vector<int> counts(100, 0);
  std::uint16_t previous = 0;
  for (std::uint32_t v = 0; v < 32768; ++v) {
    gen.random.seed(state_before_output(static_cast<std::uint16_t>(v)));
    const std::uint16_t r = stereo::random(gen, 100);
    // Must come before the count below, since r indexes a vector of 100 entries.
    ASSERT_LT(r, 100);
    // Results that do not fall as v rises make the outputs of one result a single unbroken run, so
    // the totals in counts are run lengths.
    ASSERT_GE(r, previous) << "results rise with the output";
    previous = r;
    ++counts[r];
  }
  // 32768 / 100 is 327.68, so a run holds 327 or 328 outputs; a result that did not occur would
  // fail here with a count of 0.
  for (int r = 0; r < 100; ++r) {
    EXPECT_GE(counts[r], 327) << r;
    EXPECT_LE(counts[r], 328) << r;
  }
}

}  // namespace
