// The PNG reader on files built byte by byte: the depth of every colour type and
// bit depth, the colour view's table order, interlacing, text and pixel density.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/decode.h"
#include "image/png_builder.h"
#include "image/png_reader.h"

namespace {

using image_test::Bytes;
using image_test::PngLayout;

// One row of the depth table: a 4 x 1 picture as the file stores it, and the depth map the reader
// must make of it. `samples` holds the channels of a pixel side by side, so its length is 4, 8, 12
// or 16 numbers for 1 to 4 channels, while `depth` always has four values on the 16-bit scale.
struct DepthCase {
  const char* name;
  int colour_type;
  int bit_depth;
  std::vector<std::uint16_t> samples;  // a row of four pixels
  Bytes palette;
  Bytes transparency;
  std::vector<std::uint16_t> depth;
  std::uint32_t maxval;
  std::uint32_t bits;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type. A failing case is then printed by its name, not as a dump of its raw bytes.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

// The samples stay in row-major order for both variants; only the flag tells the builder to spread
// them over passes. With interlacing, a 4 x 1 picture has pixel 0 in pass 1, pixel 2 in pass 4 and
// pixels 1 and 3 in pass 6, and the other four passes are empty.
PngLayout row_of_four(const DepthCase& c, bool interlaced) {
  PngLayout png;
  png.width = 4;
  png.height = 1;
  png.colour_type = c.colour_type;
  png.bit_depth = c.bit_depth;
  png.interlaced = interlaced;
  png.samples = c.samples;
  png.palette = c.palette;
  png.transparency = c.transparency;
  return png;
}

class PngDepthTest : public testing::TestWithParam<DepthCase> {};

// Runs each table row twice, plain and interlaced, against the same expected values, so
// interlacing must not show in the result. The ASSERT on ok() has to come before map is
// dereferenced, since a failed read has no picture to look at.
TEST_P(PngDepthTest, MapsSamplesOntoDepth) {
  const DepthCase& c = GetParam();
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    const auto map = image::read_png_depth(image_test::build_png(row_of_four(c, interlaced)));
    ASSERT_TRUE(map.ok()) << map.error().reason;
    EXPECT_EQ(map->width, 4u);
    EXPECT_EQ(map->height, 1u);
    EXPECT_EQ(map->values, c.depth);
    // The original range of the file is reported next to the stretched values: a 2-bit grey file
    // gives maxval 3 and 2 bits although its depths reach 65535. Palette files report 255 and 8
    // whatever their index size, because the palette entries have 8 bits per channel.
    EXPECT_EQ(map->input_maxval, c.maxval);
    EXPECT_EQ(map->input_bits, c.bits);
  }
}

// Black, white and red, as R G B triples. Red has the expected depth 19595, which is 0.299 of
// 65535, so a wrong index cannot pass for a grey one.
const Bytes kThreeColours = {0, 0, 0, 255, 255, 255, 255, 0, 0};

// Grey is stretched to 16 bits: the 2-bit sample 1 gives 65535 / 3 = 21845. Colour is weighted
// 0.299, 0.587 and 0.114: (10, 20, 30) gives 18.15, times 257 and rounded 4665. Alpha scales
// towards 0: grey 100 with alpha 51 gives 20 * 257 = 5140. A pixel equal to the tRNS key becomes
// 0, and palette entries past the end of tRNS are opaque. The last argument names the tests, so
// names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    ColourTypes, PngDepthTest,
    testing::Values(
        DepthCase{"Grey1", 0, 1, {0, 1, 1, 0}, {}, {}, {0, 65535, 65535, 0}, 1, 1},
        DepthCase{"Grey2", 0, 2, {0, 1, 2, 3}, {}, {}, {0, 21845, 43690, 65535}, 3, 2},
        DepthCase{"Grey4", 0, 4, {0, 1, 15, 7}, {}, {}, {0, 4369, 65535, 30583}, 15, 4},
        DepthCase{"Grey8", 0, 8, {0, 1, 128, 255}, {}, {}, {0, 257, 32896, 65535}, 255, 8},
        DepthCase{"Grey16KeepsEveryBit", 0, 16, {0, 1, 12345, 65535}, {}, {}, {0, 1, 12345, 65535}, 65535, 16},
        DepthCase{"GreyKeyTransparent", 0, 8, {7, 8, 7, 255}, {}, {0, 7}, {0, 2056, 0, 65535}, 255, 8},
        DepthCase{"Grey2KeyTransparent", 0, 2, {3, 1, 3, 0}, {}, {0, 3}, {0, 21845, 0, 0}, 3, 2},
        DepthCase{"GreyAlpha8", 4, 8, {255, 255, 255, 0, 255, 128, 100, 51}, {}, {}, {65535, 0, 32896, 5140}, 255, 8},
        DepthCase{"GreyAlpha16", 4, 16, {65535, 32768, 1000, 65535, 65535, 0, 7, 65535}, {}, {},
                  {32768, 1000, 0, 7}, 65535, 16},
        DepthCase{"Rgb8Luma", 2, 8, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30}, {}, {}, {19595, 38469, 7471, 4665},
                  255, 8},
        DepthCase{"Rgb8GreyStaysGrey", 2, 8, {128, 128, 128, 0, 0, 0, 255, 255, 255, 1, 1, 1}, {}, {},
                  {32896, 0, 65535, 257}, 255, 8},
        DepthCase{"Rgb8KeyTransparent", 2, 8, {1, 2, 3, 1, 2, 4, 255, 255, 255, 1, 2, 3}, {}, {0, 1, 0, 2, 0, 3},
                  {0, 496, 65535, 0}, 255, 8},
        DepthCase{"Rgb16", 2, 16, {1000, 2000, 3000, 1, 1, 1, 65535, 65535, 65535, 0, 0, 0}, {}, {},
                  {1815, 1, 65535, 0}, 65535, 16},
        DepthCase{"Rgba8", 6, 8, {255, 255, 255, 0, 255, 255, 255, 255, 0, 255, 0, 128, 10, 20, 30, 255}, {}, {},
                  {0, 65535, 19310, 4665}, 255, 8},
        DepthCase{"Rgba16", 6, 16, {1000, 2000, 3000, 32768, 1000, 2000, 3000, 65535, 0, 0, 0, 0, 9, 9, 9, 65535}, {},
                  {}, {908, 1815, 0, 9}, 65535, 16},
        DepthCase{"Palette8WithAlpha", 3, 8, {0, 1, 2, 1}, kThreeColours, {255, 128}, {0, 32896, 19595, 32896}, 255, 8},
        DepthCase{"Palette1", 3, 1, {1, 0, 0, 1}, {0, 0, 0, 255, 255, 255}, {}, {65535, 0, 0, 65535}, 255, 8},
        DepthCase{"Palette2", 3, 2, {2, 1, 0, 2}, kThreeColours, {}, {19595, 65535, 0, 19595}, 255, 8},
        DepthCase{"Palette4", 3, 4, {1, 2, 0, 0}, kThreeColours, {}, {65535, 19595, 0, 0}, 255, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// A deterministic scramble of sample values, so that neighbouring pixels differ.
std::vector<std::uint16_t> scrambled_samples(const PngLayout& png, std::uint32_t seed) {
  const int channels = image_test::channels_of(png.colour_type);
  // For 16 bits this is 65535; the shift is done in 32 bits, so it does not overflow.
  const std::uint32_t top = (1u << png.bit_depth) - 1;
  // Without this cap an 8-bit palette picture would get indices up to 255, far past the four
  // entries that the interlace test puts in PLTE.
  const std::uint32_t limit = png.colour_type == 3 ? std::min(top, 3u) : top;  // the palette has 4 entries
  std::vector<std::uint16_t> samples;
  std::uint32_t state = seed;
  for (std::uint32_t i = 0; i < png.width * png.height * static_cast<std::uint32_t>(channels); ++i) {
    // A linear congruential step; unsigned arithmetic wraps modulo 2^32, so a seed gives the same
    // samples on every platform.
    state = state * 1664525u + 1013904223u;
    // The lowest bits of such a generator repeat quickly, the very lowest one just alternates, so
    // they are shifted out. The remaining 24 bits still cover the largest range of 65536 values.
    samples.push_back(static_cast<std::uint16_t>((state >> 8) % (limit + 1)));
  }
  return samples;
}

struct Layout {
  int colour_type;
  int bit_depth;
};

// Builds the same samples once plain and once interlaced and demands equal results from both views
// of the reader. The expected picture is thus the plain reading of the file, not a hand-written
// table, which allows many sizes and layouts.
TEST(PngInterlaceTest, PassesLandWhereTheRasterPutsThem) {
  // These are the fifteen pairs of colour type and bit depth that PNG permits.
  const Layout layouts[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                            {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  // Small sizes leave passes empty: pass 2 starts at column 4 and pass 3 at row 4, so a 1 x 1
  // picture has pass 1 alone, and 5 x 5 is the smallest square with pixels in all seven. Sizes
  // such as 9 x 7, 17 x 3 and 33 x 9 go just past a multiple of the 8 x 8 pattern, where pass
  // widths round up.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {2, 3}, {3, 2}, {5, 5},  {8, 8},
                                                           {9, 7}, {17, 3}, {3, 17}, {33, 9}, {1, 20}};
  for (const Layout& layout : layouts) {
    for (const auto& [width, height] : sizes) {
      SCOPED_TRACE("colour type " + std::to_string(layout.colour_type) + ", " + std::to_string(layout.bit_depth) +
                   " bits, " + std::to_string(width) + " x " + std::to_string(height));
      PngLayout png;
      png.width = width;
      png.height = height;
      png.colour_type = layout.colour_type;
      png.bit_depth = layout.bit_depth;
      if (layout.colour_type == 3) png.palette = {0, 0, 0, 90, 10, 200, 255, 255, 255, 7, 7, 7};
      // Must come after size, colour type and depth are set, because the number and range of the
      // samples are taken from them. The seed varies with the size: 2 x 3 gives 65 and 3 x 2 gives
      // 95.
      png.samples = scrambled_samples(png, width * 31 + height);
      const Bytes plain = image_test::build_png(png);
      // Only the flag changes between the two files; the samples are shared.
      png.interlaced = true;
      const Bytes interlaced = image_test::build_png(png);

      const auto plain_depth = image::read_png_depth(plain);
      const auto interlaced_depth = image::read_png_depth(interlaced);
      ASSERT_TRUE(plain_depth.ok()) << plain_depth.error().reason;
      ASSERT_TRUE(interlaced_depth.ok()) << interlaced_depth.error().reason;
      EXPECT_EQ(interlaced_depth->values, plain_depth->values);

      const auto plain_colour = image::read_png_colour(plain);
      const auto interlaced_colour = image::read_png_colour(interlaced);
      ASSERT_TRUE(plain_colour.ok()) << plain_colour.error().reason;
      ASSERT_TRUE(interlaced_colour.ok()) << interlaced_colour.error().reason;
      // For the types without a palette the table is numbered by first appearance in the raster.
      // Numbering the pixels in the order of the passes would give a different table here, even if
      // each pixel had the right colour.
      EXPECT_EQ(interlaced_colour->colours, plain_colour->colours);
      EXPECT_EQ(interlaced_colour->indices, plain_colour->indices);
    }
  }
}

// Five pixels hold 0, 255, 0, 9, 255, so there are three different values; repeats do not count.
TEST(PngDepthLevelsTest, CountsTheDistinctValuesPresent) {
  PngLayout png{.width = 5, .height = 1, .colour_type = 0, .bit_depth = 8, .samples = {0, 255, 0, 9, 255}};
  const auto map = image::read_png_depth(image_test::build_png(png));
  ASSERT_TRUE(map.ok()) << map.error().reason;
  EXPECT_EQ(map->levels, 3u);
}

using image::Rgb;

// Entries 0 and 3 are used by no pixel and must still be in the table, or the indices would shift.
// Entry 2 has alpha 128 and is laid over black: 70 * 128 / 255 = 35.1 gives 35, and 80 and 90 give
// 40 and 45. tRNS has three bytes, so entries 3 and 4 are opaque.
TEST(PngColourTest, PaletteKeepsItsOrderAndUnusedEntries) {
  PngLayout png{.width = 3, .height = 2, .colour_type = 3, .bit_depth = 4,
               .samples = {4, 4, 1, 1, 4, 2},
               .palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 255, 255, 255},
               .transparency = {255, 255, 128}};
  const auto picture = image::read_png_colour(image_test::build_png(png));
  ASSERT_TRUE(picture.ok()) << picture.error().reason;
  const std::vector<Rgb> expected = {{10, 20, 30}, {40, 50, 60}, {35, 40, 45}, {100, 110, 120}, {255, 255, 255}};
  EXPECT_EQ(picture->colours, expected);
  EXPECT_EQ(picture->indices, (std::vector<std::uint16_t>{4, 4, 1, 1, 4, 2}));
  EXPECT_EQ(picture->channel_bits, 8u);
}

// Without a palette the table follows the raster: (9, 9, 9) is met first and gets 0, (1, 2, 3)
// gets 1, and (200, 0, 0) at the fourth pixel gets 2. The repeats in between reuse their numbers.
TEST(PngColourTest, OtherColoursAreNumberedInOrderOfFirstAppearance) {
  PngLayout png{.width = 3, .height = 2, .colour_type = 2, .bit_depth = 8,
               .samples = {9, 9, 9, 1, 2, 3, 9, 9, 9, 200, 0, 0, 1, 2, 3, 200, 0, 0}};
  const auto picture = image::read_png_colour(image_test::build_png(png));
  ASSERT_TRUE(picture.ok()) << picture.error().reason;
  EXPECT_EQ(picture->colours, (std::vector<Rgb>{{9, 9, 9}, {1, 2, 3}, {200, 0, 0}}));
  EXPECT_EQ(picture->indices, (std::vector<std::uint16_t>{0, 1, 0, 2, 1, 2}));
}

// The two pixels of a case must end up as different colours, in pixel order: the table is filled
// by first appearance, so two equal results would leave a single entry in it.
struct ColourCase {
  const char* name;
  int colour_type;
  int bit_depth;
  std::vector<std::uint16_t> samples;  // two pixels
  Bytes transparency;
  std::vector<Rgb> colours;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class PngColourConversionTest : public testing::TestWithParam<ColourCase> {};

// Only the table is compared. It stands for the pixels here, since each of the two adds its own
// entry.
TEST_P(PngColourConversionTest, GivesEightBitColours) {
  const ColourCase& c = GetParam();
  PngLayout png{.width = 2, .height = 1, .colour_type = c.colour_type, .bit_depth = c.bit_depth,
               .samples = c.samples, .transparency = c.transparency};
  const auto picture = image::read_png_colour(image_test::build_png(png));
  ASSERT_TRUE(picture.ok()) << picture.error().reason;
  EXPECT_EQ(picture->colours, c.colours);
}

// Sixteen bits are rounded to eight, not cut: 0xFE00 / 257 = 253.01 gives 253, where the high byte
// alone would be 254. Alpha blends with black, so 200 at alpha 128 becomes 100, and a tRNS key
// colour becomes black. Grey results repeat the value in all three channels.
INSTANTIATE_TEST_SUITE_P(
    Conversions, PngColourConversionTest,
    testing::Values(ColourCase{"Grey2", 0, 2, {1, 3}, {}, {{85, 85, 85}, {255, 255, 255}}},
                    ColourCase{"Grey16Rounded", 0, 16, {0x1234, 0xFE00}, {}, {{18, 18, 18}, {253, 253, 253}}},
                    ColourCase{"GreyKeyIsBlack", 0, 8, {50, 51}, {0, 50}, {{0, 0, 0}, {51, 51, 51}}},
                    ColourCase{"GreyAlphaOverBlack", 4, 8, {200, 128, 200, 255}, {}, {{100, 100, 100}, {200, 200, 200}}},
                    ColourCase{"Rgb16Rounded", 2, 16, {65535, 0x8080, 0x7F7F, 0, 0, 1}, {}, {{255, 128, 127}, {0, 0, 0}}},
                    ColourCase{"RgbKeyIsBlack", 2, 8, {5, 6, 7, 5, 6, 8}, {0, 5, 0, 6, 0, 7}, {{0, 0, 0}, {5, 6, 8}}},
                    ColourCase{"RgbaOverBlack", 6, 8, {255, 100, 0, 51, 255, 100, 0, 0}, {}, {{51, 20, 0}, {0, 0, 0}}},
                    ColourCase{"Rgba16OverBlack", 6, 16, {65535, 65535, 65535, 32896, 1, 2, 3, 65535}, {},
                               {{128, 128, 128}, {0, 0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every pixel of its own colour: 90,000 colours need one bit less per channel.
TEST(PngColourTest, MoreThan65536ColoursAreReducedAndKeepTheirOrder) {
  // In the first round red and green lose half of their 256 levels and blue has two at most, so 7
  // bits leave no more than 128 * 128 * 2 = 32768 colours. In the second round 7 bits still tell
  // all 90,000 apart, and 6 bits leave at most 64 * 64 * 6 = 24576.
  for (const int bits_expected : {7, 6}) {
    SCOPED_TRACE(std::to_string(bits_expected) + " bits expected");
    PngLayout png{.width = 300, .height = 300, .colour_type = 2, .bit_depth = 8};
    for (std::uint32_t i = 0; i < 90000; ++i) {
      if (bits_expected == 7) {
        png.samples.insert(png.samples.end(), {static_cast<std::uint16_t>(i & 255),
                                                 static_cast<std::uint16_t>((i >> 8) & 255),
                                                 static_cast<std::uint16_t>(i >> 16)});
      } else {
        // Distinct even in 7 bits per channel, so a second reduction is needed.
        png.samples.insert(png.samples.end(), {static_cast<std::uint16_t>(2 * (i % 128)),
                                                 static_cast<std::uint16_t>(2 * ((i / 128) % 128)),
                                                 static_cast<std::uint16_t>(2 * (i / 16384))});
      }
    }
    const auto picture = image::read_png_colour(image_test::build_png(png));
    ASSERT_TRUE(picture.ok()) << picture.error().reason;
    EXPECT_EQ(picture->channel_bits, static_cast<std::uint32_t>(bits_expected));
    ASSERT_LE(picture->colours.size(), image::kMaxColours);
    // The number of table entries met so far. The indices seen up to any pixel are exactly 0 to
    // next_new - 1, so a new colour may only take the number next_new; a higher one means that the
    // order was broken.
    std::uint32_t next_new = 0;
    for (std::size_t p = 0; p < picture->indices.size(); ++p) {
      const std::uint16_t index = picture->indices[p];
      ASSERT_LE(index, next_new) << "pixel " << p << " uses a colour not yet met";
      if (index == next_new) ++next_new;
      const Rgb got = picture->colours[index];
      // One level of the reduced scale in 8-bit units: 2 for 7 bits and 4 for 6 bits. The
      // comparison is strict, so a channel may be off by at most 1 or 3.
      const int step = 1 << (8 - bits_expected);
      EXPECT_LT(std::abs(int{got.r} - png.samples[3 * p]), step) << "pixel " << p;
      EXPECT_LT(std::abs(int{got.g} - png.samples[3 * p + 1]), step) << "pixel " << p;
      // Stops at the first bad pixel; otherwise one mistake could print a message for each of the
      // 90,000.
      if (::testing::Test::HasFailure()) break;
    }
    // Every entry of the table must have been used by some pixel, so the reduction may leave no
    // unused colours behind.
    EXPECT_EQ(next_new, picture->colours.size());
  }
}

// A reduced value is scaled back to the full range, not just shifted: 127 of 127 must return as
// 255, where doubling would give 254 and white would turn slightly grey.
TEST(PngColourTest, ReducedColoursSpanTheWholeRange) {
  PngLayout png{.width = 300, .height = 300, .colour_type = 2, .bit_depth = 8};
  for (std::uint32_t i = 0; i < 90000; ++i)
    png.samples.insert(png.samples.end(), {static_cast<std::uint16_t>(i & 255),
                                             static_cast<std::uint16_t>((i >> 8) & 255),
                                             static_cast<std::uint16_t>(i >> 16)});
  const auto picture = image::read_png_colour(image_test::build_png(png));
  ASSERT_TRUE(picture.ok()) << picture.error().reason;
  // Pixel 255 is (255, 0, 0) and pixel 3 is (3, 0, 0): 7-bit values 127 and 1.
  EXPECT_EQ(picture->colours[picture->indices[255]], (Rgb{255, 0, 0}));
  // The input 3 becomes 1 of 127 and comes back as 255 / 127 = 2.008, rounded to 2.
  EXPECT_EQ(picture->colours[picture->indices[3]], (Rgb{2, 0, 0}));
}

// Text comes back in file order, whatever the chunk type and on either side of IDAT, so the reader
// has to go on to the end of the file after the pixels.
TEST(PngMetadataTest, CollectsTextBeforeAndAfterTheDataAndTheDensity) {
  PngLayout png{.width = 1, .height = 1, .colour_type = 0, .bit_depth = 8, .samples = {1}};
  // The two densities differ, so swapped axes would show. Unit 1 means pixels per metre: 11811 is
  // about 300 dpi and 5906 about 150.
  png.before_data = {{"tEXt", image_test::text_chunk_data("Title", "Sphere")},
                      {"zTXt", image_test::ztxt_chunk_data("Comment", "packed text")},
                      {"pHYs", image_test::phys_chunk_data(11811, 5906, 1)}};
  // The literal is split because a hex escape takes all hex digits that follow; joined, the "a" of
  // "ana" would become part of the escape.
  png.after_data = {{"iTXt", image_test::itxt_chunk_data("Author", "Ma\xc3\xb1" "ana")},
                     {"tEXt", image_test::text_chunk_data("Software", "x")}};
  const auto map = image::read_png_depth(image_test::build_png(png));
  ASSERT_TRUE(map.ok()) << map.error().reason;
  const std::vector<image::TextEntry> expected = {
      {"Title", "Sphere"}, {"Comment", "packed text"}, {"Author", "Ma\xc3\xb1" "ana"}, {"Software", "x"}};
  EXPECT_EQ(map->metadata.text, expected);
  // Dereferencing an empty optional is undefined, so this has to be an ASSERT, not an EXPECT.
  ASSERT_TRUE(map->metadata.density.has_value());
  EXPECT_EQ(*map->metadata.density, (image::PixelDensity{11811, 5906}));

  // The colour view of the same file must collect the same text as the depth view.
  const auto picture = image::read_png_colour(image_test::build_png(png));
  ASSERT_TRUE(picture.ok()) << picture.error().reason;
  EXPECT_EQ(picture->metadata.text, expected);
}

// With unit 0 the chunk gives only the ratio of the axes, here 2 to 1, and no real density, so the
// optional stays empty.
TEST(PngMetadataTest, DensityWithoutUnitIsNotReported) {
  PngLayout png{.width = 1, .height = 1, .colour_type = 0, .bit_depth = 8, .samples = {1},
               .before_data = {{"pHYs", image_test::phys_chunk_data(2, 1, 0)}}};
  const auto map = image::read_png_depth(image_test::build_png(png));
  ASSERT_TRUE(map.ok()) << map.error().reason;
  EXPECT_FALSE(map->metadata.density.has_value());
  EXPECT_TRUE(map->metadata.text.empty());
}

// The width is above 65535, so a column counter of 16 bits would wrap. The last pixel is 69999 %
// 256 = 111, which gives a depth of 111 * 257 = 28527.
TEST(PngReaderTest, WidePictureOfOneRowIsFine) {
  PngLayout png{.width = 70000, .height = 1, .colour_type = 0, .bit_depth = 8};
  for (std::uint32_t x = 0; x < png.width; ++x) png.samples.push_back(static_cast<std::uint16_t>(x % 256));
  const auto map = image::read_png_depth(image_test::build_png(png));
  ASSERT_TRUE(map.ok()) << map.error().reason;
  ASSERT_EQ(map->values.size(), 70000u);
  EXPECT_EQ(map->values[69999], 69999 % 256 * 257);
}

// No file name or type is passed, so the first bytes alone must select the format.
TEST(ReadDepthTest, DispatchesOnContent) {
  PngLayout layout{.width = 1, .height = 1, .colour_type = 0, .bit_depth = 8, .samples = {255}};
  const auto png = image::read_depth(image_test::build_png(layout));
  ASSERT_TRUE(png.ok()) << png.error().reason;
  EXPECT_EQ(png->values, std::vector<std::uint16_t>{65535});

  // A plain PGM of one pixel with maxval 3: the sample 1 is stretched to 65535 / 3 = 21845, just
  // as for a 2-bit PNG.
  const std::string pgm = "P2 1 1 3 1\n";
  const auto pnm = image::read_depth(Bytes(pgm.begin(), pgm.end()));
  ASSERT_TRUE(pnm.ok()) << pnm.error().reason;
  EXPECT_EQ(pnm->values, std::vector<std::uint16_t>{21845});

  // Goes through read_colour, unlike the other calls here. PCX is recognised but answered with
  // not_handled, which a caller can tell apart from a broken picture.
  const auto pcx = image::read_colour(Bytes{10, 5, 1, 1});
  ASSERT_FALSE(pcx.ok());
  EXPECT_EQ(pcx.error().problem, image::Problem::not_handled);

  const auto other = image::read_depth(Bytes{'G', 'I', 'F'});
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().reason, "not a PNG, JPEG, WebP, TIFF, PNM or PCX picture");
}

}  // namespace
