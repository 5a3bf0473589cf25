// Animations in process: steady lines between frames, frames independent of the
// frames before them, the moving disc's change figures, the numbered frame names,
// frame delays and the GIF writer's refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "alz/anim.h"
#include "alz/inputs.h"
#include "alz/make.h"
#include "image/gif_writer.h"
#include "image/png_writer.h"
#include "support/fixtures.h"

namespace {

using Values = std::vector<std::uint16_t>;

// Encodes the samples as a 16-bit grey PNG in memory, because the frame maker takes file bytes and
// not an array. The samples go row by row, so there must be width times height of them.
std::vector<std::uint8_t> grey16(std::uint32_t width, std::uint32_t height, const Values& values) {
  return image::write_png_grey(width, height, values, image::GreyDepth::bits16).value();
}

// Samples the depth function once for each pixel, row by row, the layout that grey16 and the index
// y * width + x in the tests rely on. The size and index are widened to size_t before multiplying,
// so the product is not cut to 32 bits.
Values depth_values(std::uint32_t width, std::uint32_t height, const alz_test::DepthFunction& depth) {
  Values values(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) values[std::size_t{y} * width + x] = depth(x, y);
  }
  return values;
}

// Uses EXPECT and not ASSERT because gtest's fatal assertions can only return from a void
// function. A refused frame is therefore reported here and an empty picture comes back, so a
// caller that goes on to read rows has to check the size first.
alz::IndexedPicture frame(alz::FrameMaker& maker, const std::vector<std::uint8_t>& bytes) {
  auto out = maker.make(bytes);
  EXPECT_TRUE(out.ok()) << out.reason();
  return out.ok() ? std::move(out.value()) : alz::IndexedPicture{};
}

// Compares colour indices, not colours, so it says something about the image only while both
// pictures share a colour table. Both must have the same width and hold row y, as nothing here
// checks the range.
bool same_row(const alz::IndexedPicture& a, const alz::IndexedPicture& b, std::uint32_t y) {
  const auto at = [&](const alz::IndexedPicture& p) { return p.indices.begin() + std::ptrdiff_t{y} * p.width; };
  return std::equal(at(a), at(a) + a.width, at(b));
}

// A pattern picture of 40 colours, each pixel's colour from its place.
alz::IndexedPicture striped_pattern(std::uint32_t width, std::uint32_t height) {
  alz::IndexedPicture pattern;
  pattern.width = width;
  pattern.height = height;
  for (std::uint16_t i = 0; i < 40; ++i) {
    // With i at most 39, red reaches 234 and green falls to 21, so no value wraps in its byte and
    // all 40 colours differ.
    pattern.colours.push_back({static_cast<std::uint8_t>(6 * i), static_cast<std::uint8_t>(255 - 6 * i), 99});
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    // Neighbours along a row differ by 7 steps modulo 40, so a row repeats only after 40 pixels.
    // At width 120 the tile also joins without a seam: x = 119 on row 0 gives 833 % 40 = 33, and 7
    // more steps is 0, the colour at x = 0.
    for (std::uint32_t x = 0; x < width; ++x) pattern.indices.push_back(static_cast<std::uint16_t>((x * 7 + y * 3) % 40));
  }
  return pattern;
}

// --- Steady lines ------------------------------------------------------------------

struct SteadyCase {
  // Becomes part of the test's name through the generator at the instantiation, so it must be
  // unique within the suite and use only letters, digits and underscores.
  const char* name;
  bool cross_eyed;
  bool grey;
  bool pattern;
  std::uint32_t seed;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the struct.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const SteadyCase& c, std::ostream* os) { *os << c.name; }

class SteadyLines : public ::testing::TestWithParam<SteadyCase> {};

// Frame B is frame A with a raised block over rows 30 to 45: only those rows may
// change, they must change, and both frames keep the stereogram's rule.
TEST_P(SteadyLines, OnlyTheRowsWhoseDepthChangedChange) {
  const auto& c = GetParam();
  constexpr std::uint32_t kWidth = 400, kHeight = 90;
  const auto a_values = depth_values(kWidth, kHeight, alz_test::steps);
  auto b_values = a_values;
  // The bounds are rows 30 to 45 inclusive and columns 150 to 229. The row check further down
  // repeats the 30 and 45, so the two must be changed together.
  for (std::uint32_t y = 30; y <= 45; ++y) {
    for (std::uint32_t x = 150; x < 230; ++x) b_values[std::size_t{y} * kWidth + x] = 60000;
  }
  alz::MakeSettings settings;
  settings.period = 80;
  settings.depth = 20;
  settings.cross_eyed = c.cross_eyed;
  settings.grey = c.grey;
  settings.seed = c.seed;
  const auto pattern = striped_pattern(120, 7);
  alz::FrameMaker maker(c.pattern ? &pattern : nullptr, settings);
  const auto a_bytes = grey16(kWidth, kHeight, a_values), b_bytes = grey16(kWidth, kHeight, b_values);
  // Both frames go through one maker, A before B, so anything the maker carried from one frame
  // into the next would show up as a difference in the rows outside the block.
  const auto a = frame(maker, a_bytes);
  const auto b = frame(maker, b_bytes);
  // Stops the test before same_row walks through rows that a refused frame would not have.
  ASSERT_EQ(a.indices.size(), std::size_t{kWidth} * kHeight);
  ASSERT_EQ(b.indices.size(), a.indices.size());
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    if (y >= 30 && y <= 45) {
      EXPECT_FALSE(same_row(a, b, y)) << "row " << y << " ignores its new depth";
    } else {
      EXPECT_TRUE(same_row(a, b, y)) << "row " << y << " changed with its depth row unchanged";
    }
  }
  // The indices of two frames can only be compared if the colour table is fixed: the pattern's own
  // colours in their own order, or the random dots' set for the chosen greyness.
  EXPECT_EQ(a.colours, c.pattern ? pattern.colours : make_core::random_colours(c.grey));
  for (const auto* picture : {&a, &b}) {
    // Each picture is checked against the depth it was made from, read back with the same depth
    // setting, so the levels match those the picture should encode. The pointer comparison picks
    // the right bytes.
    auto levels = alz::read_depth(picture == &a ? a_bytes : b_bytes, settings.depth);
    ASSERT_TRUE(levels.ok());
    EXPECT_EQ(alz_test::rule_breach(*picture, levels.value().levels, settings.period, c.cross_eyed), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, SteadyLines,
                         ::testing::Values(SteadyCase{"random_dots", false, false, false, 1},
                                           SteadyCase{"cross_eyed", true, false, false, 1},
                                           SteadyCase{"grey", false, true, false, 1},
                                           SteadyCase{"pattern", false, false, true, 1},
                                           SteadyCase{"seed_7", false, false, false, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame depends on its own depth only: the same depth made after other frames, or
// by a fresh maker, gives the same picture; another seed gives another one.
TEST(Frames, DependOnTheirOwnDepthAndTheSeedAlone) {
  constexpr std::uint32_t kWidth = 300, kHeight = 40;
  const auto steady = grey16(kWidth, kHeight, depth_values(kWidth, kHeight, alz_test::steps));
  const auto other = grey16(kWidth, kHeight, depth_values(kWidth, kHeight, [](std::uint32_t x, std::uint32_t y) {
                               // The modulo matters at the far corner: x = 299, y = 39 gives
                               // 66872, which wraps to 1336. Elsewhere depth climbs by 211 a
                               // pixel, so these rows are very unlike the steady ones.
                               return static_cast<std::uint16_t>((x * 211 + y * 97) % 65536);
                             }));
  alz::MakeSettings settings;
  settings.period = 60;
  settings.depth = 12;
  alz::FrameMaker first(nullptr, settings), later(nullptr, settings);
  const auto alone = frame(first, steady);
  // The pictures are thrown away; the calls only give this maker a past that the other one lacks.
  // A refusal would still be reported inside frame().
  frame(later, other);
  frame(later, other);
  EXPECT_EQ(frame(later, steady).indices, alone.indices);
  settings.seed = 2;
  alz::FrameMaker reseeded(nullptr, settings);
  EXPECT_NE(frame(reseeded, steady).indices, alone.indices);
}

TEST(Frames, OfAnotherSizeThanTheFirstAreRefusedWithBothSizes) {
  alz::MakeSettings settings;
  settings.period = 30;
  settings.depth = 6;
  alz::FrameMaker maker(nullptr, settings);
  // The first accepted frame sets the size for this maker; 1000 samples are 50 times 20.
  frame(maker, grey16(50, 20, Values(1000, 0)));
  // Each size is wrong in one dimension only, so width and height are each shown to be checked.
  // The second round still expects 50x20 as the first size, so a refused frame must not replace
  // it.
  for (const auto& [w, h] : {std::pair{51u, 20u}, std::pair{50u, 19u}}) {
    auto out = maker.make(grey16(w, h, Values(std::size_t{w} * h, 0)));
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.reason(), "the frame is " + std::to_string(w) + "x" + std::to_string(h) +
                                " pixels, the first frame 50x20");
  }
}

// --- The moving disc -----------------------------------------------------------------

// A disc of radius 14 moving 5 pixels right and 2 down a frame, over a flat
// background and over ridges (a fall every 80 pixels of every row): every changed
// pixel lies on a row whose depth changed, so the pixels that change are at most
// the rows the disc crosses times the width. The classic single stream, for
// contrast, carries a change in a line's draws into every later line that draws:
// over the flat background no other line draws, over the ridges every line does,
// and the classic picture changes in more than half as many pixels again.
struct DiscCase {
  const char* name;
  bool ridges;
};

void PrintTo(const DiscCase& c, std::ostream* os) { *os << c.name; }

class MovingDisc : public ::testing::TestWithParam<DiscCase> {};

TEST_P(MovingDisc, DisturbsOnlyTheLinesItCrosses) {
  const bool ridges = GetParam().ridges;
  constexpr std::uint32_t kWidth = 320, kHeight = 200, kFrames = 24;
  auto disc = [ridges](std::uint32_t frame) {
    // The inner lambda captures by value because it is returned and called after the outer call's
    // frame parameter is gone.
    return [frame, ridges](std::uint32_t x, std::uint32_t y) -> std::uint16_t {
      // Signed arithmetic is needed, as x - cx is negative to the left of the centre. The centre
      // runs from (40, 70) to (155, 116) over the 24 frames, so the disc never touches an edge and
      // is never clipped.
      const long cx = 40 + 5 * static_cast<long>(frame), cy = 70 + 2 * static_cast<long>(frame);
      const long dx = static_cast<long>(x) - cx, dy = static_cast<long>(y) - cy;
      if (dx * dx + dy * dy <= 14 * 14) return 52000;
      // Bands of 40 columns alternate: x = 0 to 39 is 20000, 40 to 79 is 36000, and the fall comes
      // at x = 80.
      return ridges && (x / 40) % 2 == 1 ? 36000 : 20000;
    };
  };
  alz::MakeSettings settings;
  settings.period = 64;
  settings.depth = 12;
  alz::FrameMaker maker(nullptr, settings);
  std::uint64_t depth_changed = 0, pixels_changed = 0, classic_changed = 0, rows_crossed = 0;
  Values previous_depth;
  alz::IndexedPicture previous, previous_classic;
  for (std::uint32_t f = 0; f < kFrames; ++f) {
    const auto values = depth_values(kWidth, kHeight, disc(f));
    const auto bytes = grey16(kWidth, kHeight, values);
    auto made = frame(maker, bytes);
    // The baseline is made from the same bytes and settings, so the two counts differ only by the
    // method used.
    auto classic = alz::make_stereogram(bytes, nullptr, settings);
    ASSERT_TRUE(classic.ok());
    // Frame 0 has nothing before it, and the previous values are still empty then.
    if (f != 0) {
      for (std::uint32_t y = 0; y < kHeight; ++y) {
        bool row_changed = false;
        for (std::uint32_t x = 0; x < kWidth; ++x) {
          const std::size_t i = std::size_t{y} * kWidth + x;
          row_changed = row_changed || values[i] != previous_depth[i];
          depth_changed += values[i] != previous_depth[i];
          pixels_changed += made.indices[i] != previous.indices[i];
          classic_changed += classic.value().indices[i] != previous_classic.indices[i];
        }
        // A disc 29 rows tall that moves down 2 touches 31 rows between two frames. The shift to
        // the right alters the span on each of them, so the 23 steps add up to 713 rows.
        rows_crossed += row_changed;
        if (!row_changed) {
          EXPECT_TRUE(same_row(made, previous, y)) << "frame " << f << " row " << y;
        }
      }
    }
    // The pictures are moved from, so this must come after all the comparisons of the round.
    previous_depth = values;
    previous = std::move(made);
    previous_classic = std::move(classic.value());
  }
  // There are 23 comparisons for 24 frames, so the percentages are of 320 * 200 * 23 = 1472000
  // pixels.
  const double all = double{kWidth} * kHeight * (kFrames - 1);
  std::printf("moving disc over %s: depth pixels changed %.2f%%, stereogram pixels changed %.2f%% "
              "(rows crossed x width %.2f%%), classic single stream %.2f%%\n",
              GetParam().name, 100.0 * depth_changed / all, 100.0 * pixels_changed / all,
              100.0 * rows_crossed * kWidth / all, 100.0 * classic_changed / all);
  // Guards the next check, which would hold as 0 <= 0 if the disc never moved.
  EXPECT_GT(depth_changed, 0u);
  EXPECT_LE(pixels_changed, rows_crossed * kWidth);
  EXPECT_GT(pixels_changed, depth_changed);  // a changed row shifts the dots after the disc too
  if (ridges) {
    // The integer form of classic being more than 1.5 times the steady count.
    EXPECT_GT(2 * classic_changed, 3 * pixels_changed);
  }
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, MovingDisc,
                         ::testing::Values(DiscCase{"a_flat_background", false}, DiscCase{"ridges", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Numbered frame names -------------------------------------------------------------

struct ExpandCase {
  const char* name;
  std::vector<std::string> files;      // made in the directory
  std::vector<std::string> arguments;  // relative to the directory
  std::vector<std::string> frames;     // expected, relative; empty: an error
};

void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.name; }

class FrameNames : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(FrameNames, ExpandUpToTheFirstMissingNumber) {
  const auto& c = GetParam();
  testing_support::TempDir dir;
  // One byte is no image, so expansion has to work from the existence of the files and not from
  // their contents.
  for (const auto& name : c.files) testing_support::write_file(dir.path() / name, {1});
  std::vector<std::string> arguments;
  for (const auto& a : c.arguments) arguments.push_back(dir.file(a));
  auto expanded = alz::expand_frames(arguments);
  if (c.frames.empty()) {
    ASSERT_FALSE(expanded.ok());
    // The message names the failing pattern with its directory. Taking the last argument works
    // because the error cases pass just one.
    EXPECT_EQ(expanded.reason(), arguments.back() + ": no frame of this pattern (numbered from 0 or 1) exists");
    return;
  }
  ASSERT_TRUE(expanded.ok()) << expanded.reason();
  std::vector<std::string> expected;
  for (const auto& f : c.frames) expected.push_back(dir.file(f));
  // Compares order and repeats as well, so a name given twice must come out twice.
  EXPECT_EQ(expanded.value(), expected);
}

// The cases pin down the choices: a literal file beats the pattern reading of its name, numbers
// run in numeric order so u10 follows u9, padding is strict so p1 does not count for %02d, and a
// plain name passes even when no such file exists.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FrameNames,
    ::testing::Values(
        ExpandCase{"from_0", {"f000.png", "f001.png", "f002.png"}, {"f%03d.png"}, {"f000.png", "f001.png", "f002.png"}},
        ExpandCase{"from_1", {"a0001.png", "a0002.png"}, {"a%04d.png"}, {"a0001.png", "a0002.png"}},
        ExpandCase{"stops_at_a_gap", {"g1.png", "g2.png", "g4.png"}, {"g%d.png"}, {"g1.png", "g2.png"}},
        ExpandCase{"unpadded_past_nine",
                   {"u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "u9", "u10", "u11"},
                   {"u%d"},
                   {"u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "u9", "u10", "u11"}},
        ExpandCase{"two_digits_from_0", {"p00", "p01", "p02", "p1"}, {"p%02d"}, {"p00", "p01", "p02"}},
        ExpandCase{"number_2_alone_is_no_start", {"s2.png"}, {"s%d.png"}, {}},
        ExpandCase{"a_file_with_that_name_is_itself", {"f%03d.png", "f001.png"}, {"f%03d.png"}, {"f%03d.png"}},
        ExpandCase{"plain_names_pass_as_given", {"x.png"}, {"x.png", "missing.png"}, {"x.png", "missing.png"}},
        ExpandCase{"mixed_in_order", {"b.png", "n1.png", "n2.png"}, {"b.png", "n%d.png", "b.png"},
                   {"b.png", "n1.png", "n2.png", "b.png"}},
        ExpandCase{"two_fields_are_a_plain_name", {}, {"%d_%d.png"}, {"%d_%d.png"}},
        ExpandCase{"no_file_matches", {}, {"none%04d.png"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Four digits are a minimum width: 12345 keeps all five.
TEST(FrameNames, OfADirectoryOutputCountFromOneInFourDigits) {
  EXPECT_EQ(alz::frame_file_name(1), "frame0001.png");
  EXPECT_EQ(alz::frame_file_name(300), "frame0300.png");
  EXPECT_EQ(alz::frame_file_name(12345), "frame12345.png");
}

// --- Frame delays ------------------------------------------------------------------------

TEST(FrameDelay, IsRoundedHundredthsOfASecond) {
  // The delay is 100 / fps to the nearest whole number: 7 gives 14.29 and so 14, 60 gives 1.67 and
  // so 2. The tie at 8, 12.5, goes up to 13.
  const std::pair<double, unsigned> cases[] = {{10, 10}, {3, 33}, {7, 14}, {8, 13}, {25, 4},
                                               {100, 1}, {0.5, 200}, {60, 2}, {0.01, 10000}};
  for (const auto& [fps, delay] : cases) EXPECT_EQ(alz::frame_delay(fps), delay) << fps << " fps";
}

// --- The GIF writer's refusals -------------------------------------------------------------

TEST(GifAnimation, RefusesWhatAGifCannotHoldAndFramesThatDoNotFit) {
  const std::vector<image::Rgb> sixteen = make_core::random_colours(false);
  {
    image::GifAnimation gif;
    // A GIF colour table holds at most 256 entries, and its width and height are 16-bit fields, so
    // 257 colours and a side of 65536 are each one too many.
    EXPECT_FALSE(gif.start(4, 4, std::vector<image::Rgb>(257), 10).ok());
    EXPECT_FALSE(gif.start(4, 4, {}, 10).ok());
    EXPECT_FALSE(gif.start(0, 4, sixteen, 10).ok());
    EXPECT_FALSE(gif.start(65536, 4, sixteen, 10).ok());
    // Sixteen indices would fit a 4x4 frame, so the refusal is about the missing start. It also
    // shows that the four failed starts left the writer unstarted.
    EXPECT_FALSE(gif.add_frame(std::vector<std::uint16_t>(16, 0)).ok());  // not started
    EXPECT_FALSE(gif.finish().ok());
  }
  image::GifAnimation gif;
  ASSERT_TRUE(gif.start(4, 4, sixteen, 10).ok());
  // The same arguments were accepted a moment ago, so what is refused is the second start itself.
  EXPECT_FALSE(gif.start(4, 4, sixteen, 10).ok());
  EXPECT_FALSE(gif.add_frame(std::vector<std::uint16_t>(15, 0)).ok());
  std::vector<std::uint16_t> indices(16, 3);
  // With sixteen colours the highest index is 15, so 16 is the first value out of range. One bad
  // pixel must refuse the whole frame.
  indices[9] = 16;
  EXPECT_FALSE(gif.add_frame(indices).ok());
  indices[9] = 15;
  EXPECT_TRUE(gif.add_frame(indices).ok());
  // Two refused frames came before the accepted one; they must neither count nor stop the writer
  // from going on.
  EXPECT_EQ(gif.frames(), 1u);
  auto bytes = gif.finish();
  ASSERT_TRUE(bytes.ok());
  // Makes sure that begin() + 6 below stays inside the buffer.
  ASSERT_GE(bytes.value().size(), 6u);
  EXPECT_EQ(std::string(bytes.value().begin(), bytes.value().begin() + 6), "GIF89a");
  EXPECT_EQ(bytes.value().back(), 0x3B);  // the trailer
}

}  // namespace
