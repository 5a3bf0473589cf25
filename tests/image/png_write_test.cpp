// The PNG writer: the colour type and bit depth it picks, round trips through the
// reader, text and density chunks, identical bytes for identical input, and the
// input it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <zlib.h>

#include "image/png_builder.h"
#include "image/png_reader.h"
#include "image/png_writer.h"

namespace {

using image::Rgb;
using image_test::Bytes;

// The filtered rows of a small PNG's single IDAT chunk, inflated.
Bytes inflated(const Bytes& idat, std::size_t size) {
  // One byte more than expected: a stream that is one byte too long then comes back with the wrong
  // size, and a longer one makes uncompress fail. Without the spare byte both would look alike.
  Bytes out(size + 1);
  uLongf length = static_cast<uLongf>(out.size());
  // `length` goes in as the capacity of the buffer and comes out as the number of bytes written.
  // An empty result stands for any zlib error, and the size check of the caller turns it into a
  // test failure.
  if (uncompress(out.data(), &length, idat.data(), static_cast<uLong>(idat.size())) != Z_OK) return {};
  out.resize(length);
  return out;
}

// Green repeats after 256 entries and so does red, but blue has moved by 128 by then: entry 0 is
// (0, 0, 255) and entry 256 is (0, 0, 127). The first 512 entries therefore all differ.
std::vector<Rgb> distinct_colours(std::size_t n) {
  std::vector<Rgb> colours;
  for (std::size_t i = 0; i < n; ++i)
    colours.push_back(Rgb{static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i),
                          static_cast<std::uint8_t>(255 - i / 2)});
  return colours;
}

// An asymmetric picture of 7 x 5 (rows shorter than a whole number of bytes at
// every packed depth) using every colour of a table, the last one at the end.
std::vector<std::uint16_t> indices_over(std::size_t colours, std::uint32_t pixels) {
  std::vector<std::uint16_t> indices;
  // The quadratic term makes the steps uneven, so shifted or mirrored rows do not match: with 5
  // colours the row starts 0, 4, 0, 3, 3. `colours` must not be 0, because of the modulo.
  for (std::uint32_t p = 0; p < pixels; ++p) indices.push_back(static_cast<std::uint16_t>((p * p + 3 * p) % colours));
  // The highest index is the one that needs all the bits of the chosen depth, so it is put in by
  // force. This needs at least one pixel.
  indices.back() = static_cast<std::uint16_t>(colours - 1);
  return indices;
}

// A table size and the layout the writer must pick for it. Colour type 3 is a palette, 2 is RGB.
struct PaletteCase {
  std::size_t colours;
  int bit_depth;
  int colour_type;
};

// The sizes sit on both sides of each limit: 2, 4, 16 and 256 colours are the most that 1, 2, 4
// and 8 bits can index, and from 257 on the picture has to be written as RGB.
TEST(WritePngColourTest, PicksTheSmallestLayoutAndRoundTrips) {
  const PaletteCase cases[] = {{1, 1, 3}, {2, 1, 3}, {3, 2, 3}, {4, 2, 3}, {5, 4, 3},
                               {16, 4, 3}, {17, 8, 3}, {256, 8, 3}, {257, 8, 2}, {1000, 8, 2}};
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.colours) + " colours");
    const std::vector<Rgb> colours = distinct_colours(c.colours);
    // Large tables get 40 x 25 = 1000 pixels, since 35 would be too few to touch more than a small
    // part of them.
    const std::uint32_t width = c.colours > 256 ? 40 : 7, height = c.colours > 256 ? 25 : 5;
    const std::vector<std::uint16_t> indices = indices_over(c.colours, width * height);
    const auto png = image::write_png_colour(width, height, indices, colours);
    ASSERT_TRUE(png.ok()) << png.error().reason;
    const Bytes ihdr = image_test::chunk_data(png.value(), "IHDR");
    // IHDR has a fixed length of 13 bytes: width, height, then bit depth at 8, colour type at 9
    // and interlacing at 12. The check guards the indexing below.
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(image_test::read_be32(ihdr, 0), width);
    EXPECT_EQ(image_test::read_be32(ihdr, 4), height);
    EXPECT_EQ(ihdr[8], c.bit_depth);
    EXPECT_EQ(ihdr[9], c.colour_type);
    EXPECT_EQ(ihdr[12], 0) << "not interlaced";
    const Bytes plte = image_test::chunk_data(png.value(), "PLTE");
    if (c.colour_type == 3) {
      // The table is written in full, three bytes per entry, with no entry dropped or added to
      // fill up the bit depth: 5 colours give 15 bytes although 4 bits could index 16.
      ASSERT_EQ(plte.size(), 3 * c.colours);
      EXPECT_EQ(plte[3 * (c.colours - 1)], colours.back().r);
      // Every row of indices goes unfiltered: a filter type byte of 0 before each.
      const std::size_t row_bytes = (std::size_t{width} * c.bit_depth + 7) / 8 + 1;
      // Rows are padded to whole bytes and led by the filter byte. Seven pixels of 2 bits are 14
      // bits, so 2 bytes plus 1, and five rows inflate to 15 bytes.
      const Bytes rows = inflated(image_test::chunk_data(png.value(), "IDAT"), row_bytes * height);
      // Has to stop the test on a mismatch, as the loop reads the start of each row by offset.
      ASSERT_EQ(rows.size(), row_bytes * height);
      for (std::uint32_t y = 0; y < height; ++y) EXPECT_EQ(rows[y * row_bytes], 0) << "row " << y;
    } else {
      EXPECT_TRUE(plte.empty());
    }

    const auto picture = image::read_png_colour(png.value());
    ASSERT_TRUE(picture.ok()) << picture.error().reason;
    // A palette comes back in its own order, so table and indices can be compared directly. An RGB
    // file holds no table, and the reader numbers the colours by first appearance, so there the
    // colour of each pixel is looked up on both sides.
    if (c.colour_type == 3) {
      EXPECT_EQ(picture->colours, colours);
      EXPECT_EQ(picture->indices, indices);
    } else {
      ASSERT_EQ(picture->indices.size(), indices.size());
      for (std::size_t p = 0; p < indices.size(); ++p)
        ASSERT_EQ(picture->colours[picture->indices[p]], colours[indices[p]]) << "pixel " << p;
    }
  }
}

TEST(WritePngGreyTest, KeepsSixteenBitsOrRoundsToEight) {
  std::vector<std::uint16_t> values;
  // The largest value is 34 * 1877 + 129 = 63947, so the cast cuts nothing off. The first four are
  // then replaced by the ends of the range and the two neighbours of a rounding limit.
  for (std::uint32_t i = 0; i < 7 * 5; ++i) values.push_back(static_cast<std::uint16_t>(i * 1877 + 129));
  values[0] = 0;
  values[1] = 65535;
  values[2] = 128;  // 0.498 of a level of 8 bits: rounds down
  values[3] = 129;  // rounds up

  const auto sixteen = image::write_png_grey(7, 5, values, image::GreyDepth::bits16);
  ASSERT_TRUE(sixteen.ok()) << sixteen.error().reason;
  const Bytes ihdr16 = image_test::chunk_data(sixteen.value(), "IHDR");
  EXPECT_EQ(ihdr16[8], 16);
  EXPECT_EQ(ihdr16[9], 0);
  const auto back16 = image::read_png_depth(sixteen.value());
  ASSERT_TRUE(back16.ok()) << back16.error().reason;
  // Sixteen bits are stored without loss, so the values must match exactly.
  EXPECT_EQ(back16->values, values);
  EXPECT_EQ(back16->input_bits, 16u);

  const auto eight = image::write_png_grey(7, 5, values, image::GreyDepth::bits8);
  ASSERT_TRUE(eight.ok()) << eight.error().reason;
  EXPECT_EQ(image_test::chunk_data(eight.value(), "IHDR")[8], 8);
  const auto back8 = image::read_png_depth(eight.value());
  ASSERT_TRUE(back8.ok()) << back8.error().reason;
  ASSERT_EQ(back8->values.size(), values.size());
  EXPECT_EQ(back8->values[0], 0);
  EXPECT_EQ(back8->values[1], 65535);
  EXPECT_EQ(back8->values[2], 0);
  // 129 / 257 = 0.502 rounds to level 1, and the reader stretches 1 back to 257.
  EXPECT_EQ(back8->values[3], 257);
  // Two neighbouring 8-bit levels lie 257 apart on the 16-bit scale, so rounding to the nearest
  // one is off by 128 at most. Cutting off the low byte could be off by up to 255.
  for (std::size_t p = 0; p < values.size(); ++p)
    EXPECT_LE(std::abs(int{back8->values[p]} - int{values[p]}), 128) << "pixel " << p;
}

TEST(WritePngTest, WritesTextAndDensityBeforeTheImageData) {
  image::WriteOptions options;
  // The first two entries are plain ASCII and go out as tEXt; the third holds a two-byte UTF-8
  // letter and goes out as iTXt, whose text is defined as UTF-8.
  options.text = {{"Software", "alz 1.0"}, {"Parameters", "depth=16 separation=100"},
                  {"Comment", "ma\xc3\xb1" "ana"}};
  // PNG stores pixels per metre: 300 / 0.0254 = 11811.02, rounded to 11811 for both axes with unit
  // 1.
  options.dpi = 300;
  const auto png = image::write_png_grey(2, 2, std::vector<std::uint16_t>{0, 1, 2, 3}, image::GreyDepth::bits8,
                                         options);
  ASSERT_TRUE(png.ok()) << png.error().reason;
  const std::vector<std::string> types = image_test::chunk_types(png.value());
  const auto idat = std::find(types.begin(), types.end(), "IDAT");
  // The counts below run from the start of the list up to this iterator, so they cover only the
  // chunks in front of the image data.
  ASSERT_NE(idat, types.end());
  EXPECT_EQ(std::count(types.begin(), idat, "tEXt"), 2);
  EXPECT_EQ(std::count(types.begin(), idat, "iTXt"), 1);
  EXPECT_EQ(std::count(types.begin(), idat, "pHYs"), 1);
  // A time stamp would make the bytes depend on the moment of writing and break the promise of
  // identical output.
  EXPECT_EQ(std::count(types.begin(), types.end(), "tIME"), 0);
  EXPECT_EQ(image_test::chunk_data(png.value(), "pHYs"), image_test::phys_chunk_data(11811, 11811, 1));
  // chunk_data returns the first chunk of a type, so this also checks that the texts keep the
  // order of the options.
  EXPECT_EQ(image_test::chunk_data(png.value(), "tEXt"), image_test::text_chunk_data("Software", "alz 1.0"));

  const auto back = image::read_png_depth(png.value());
  ASSERT_TRUE(back.ok()) << back.error().reason;
  EXPECT_EQ(back->metadata.text, options.text);
  ASSERT_TRUE(back->metadata.density.has_value());
  EXPECT_EQ(*back->metadata.density, (image::PixelDensity{11811, 11811}));
}

// Compares whole files, chunks and compressed data included. With 300 colours the picture is
// written as RGB, and both options that add chunks are set.
TEST(WritePngTest, SameInputGivesSameBytes) {
  const std::vector<Rgb> colours = distinct_colours(300);
  const std::vector<std::uint16_t> indices = indices_over(300, 40 * 30);
  const image::WriteOptions options{.text = {{"Software", "alz"}}, .dpi = 72};
  const auto first = image::write_png_colour(40, 30, indices, colours, options);
  const auto second = image::write_png_colour(40, 30, indices, colours, options);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first.value(), second.value());
}

// The image data goes in blocks of rows compressed on any number of threads: the
// bytes stay the same for every count and decode to the input, for every layout
// and for pictures of one block, of a partial last block and of many blocks.
struct LayoutCase {
  const char* name;
  std::size_t colours;  // 0: grey
  // Only read for the grey layouts, where `colours` is 0; the palette and RGB rows leave the
  // default.
  image::GreyDepth depth = image::GreyDepth::bits16;
};

TEST(WritePngThreadsTest, SameBytesForEveryThreadCountAndTheInputBack) {
  const LayoutCase layouts[] = {{"palette1", 2},  {"palette2", 4},  {"palette4", 16}, {"palette8", 200},
                                {"rgb", 300},     {"grey8", 0, image::GreyDepth::bits8},
                                {"grey16", 0, image::GreyDepth::bits16}};
  // From a single pixel up to a full HD picture. The width of 97 does not fill whole bytes at 1, 2
  // or 4 bits per pixel, so the padding of the rows is tested too.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {7, 3}, {97, 130}, {1920, 1080}};
  for (const LayoutCase& layout : layouts) {
    for (const auto& size : sizes) {
      // Plain names rather than a structured binding: the lambda below uses them.
      const auto width = size.first;
      const auto height = size.second;
      SCOPED_TRACE(std::string(layout.name) + " " + std::to_string(width) + " x " + std::to_string(height));
      // Smooth runs broken by noise, so that every filter wins somewhere.
      std::vector<std::uint16_t> pixels(std::size_t{width} * height);
      for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
          // Unsigned products wrap, so the noise is the same on every run. The shift drops the low
          // bits, which change in the most regular way.
          const std::uint32_t noise = (x * 2654435761u ^ y * 40503u) >> 7;
          // Runs of five equal pixels rise by 97 from run to run and by 31 from row to row. Where
          // x + y is a multiple of 23, noise breaks the pattern.
          const std::uint32_t value = x / 5 * 97 + y * 31 + ((x + y) % 23 == 0 ? noise : 0);
          // For a palette the modulo keeps every index inside the table. Grey values are
          // multiplied by 13 and wrap at 65536, so they spread over the 16-bit range.
          pixels[std::size_t{y} * width + x] =
              static_cast<std::uint16_t>(layout.colours > 0 ? value % layout.colours : value * 13);
        }
      const std::vector<Rgb> colours = distinct_colours(layout.colours);
      // The thread count is the only thing that differs between calls. The density and text chunks
      // are written as well, so they take part in the comparison.
      const auto write = [&](unsigned threads) {
        const image::WriteOptions options{.text = {{"Software", "alz"}}, .dpi = 96, .threads = threads};
        return layout.colours > 0 ? image::write_png_colour(width, height, pixels, colours, options)
                                  : image::write_png_grey(width, height, pixels, layout.depth, options);
      };
      const auto one = write(1);
      ASSERT_TRUE(one.ok()) << one.error().reason;
      for (const unsigned threads : {2u, 3u, 8u}) {
        const auto many = write(threads);
        ASSERT_TRUE(many.ok()) << many.error().reason;
        // Compared as one bool on purpose of size: a mismatch in a large picture reports the
        // thread count and not the contents of two files.
        EXPECT_TRUE(many.value() == one.value()) << threads << " threads";
      }
      if (layout.colours == 0) {
        // Decoding the file of one thread is enough, since the others were just compared with it
        // byte by byte.
        const auto back = image::read_png_depth(one.value());
        ASSERT_TRUE(back.ok()) << back.error().reason;
        ASSERT_EQ(back->values.size(), pixels.size());
        for (std::size_t p = 0; p < pixels.size(); ++p) {
          // Adding 32767 before the division rounds to the nearest level. A pixel of 1000 gives
          // (255000 + 32767) / 65535 = 4, read back as 4 * 257 = 1028. The product is taken in 32
          // bits, as 65535 * 255 does not fit in 16.
          const auto expected = layout.depth == image::GreyDepth::bits16
                                    ? pixels[p]
                                    : static_cast<std::uint16_t>((std::uint32_t{pixels[p]} * 255 + 32767) / 65535 * 257);
          ASSERT_EQ(back->values[p], expected) << "pixel " << p;
        }
      } else {
        const auto back = image::read_png_colour(one.value());
        ASSERT_TRUE(back.ok()) << back.error().reason;
        ASSERT_EQ(back->indices.size(), pixels.size());
        // Goes through both tables, because the reader may number the colours of an RGB file
        // differently from the input.
        for (std::size_t p = 0; p < pixels.size(); ++p)
          ASSERT_EQ(back->colours[back->indices[p]], colours[pixels[p]]) << "pixel " << p;
      }
    }
  }
}

// One set of options that the writer must turn down, with the exact message. The message is part
// of the test, so rewording it in the writer means changing it here.
struct RefusalCase {
  const char* name;
  image::WriteOptions options;
  std::string reason;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class WritePngOptionsTest : public testing::TestWithParam<RefusalCase> {};

// The picture itself is a valid single pixel, so the refusal can only come from the options.
TEST_P(WritePngOptionsTest, RefusesBadOptions) {
  const auto png = image::write_png_grey(1, 1, std::vector<std::uint16_t>{0}, image::GreyDepth::bits8,
                                         GetParam().options);
  ASSERT_FALSE(png.ok());
  EXPECT_EQ(png.error().problem, image::Problem::bad_argument);
  EXPECT_EQ(png.error().reason, GetParam().reason);
}

// Each case breaks one rule and keeps the rest valid, so the message shows which check answered. A
// key of 80 characters is quoted with its first 79 only. The value with a NUL needs its length
// given, or the string would end at "a". NaN is a case of its own because every ordered comparison
// with it is false, so a test for dpi <= 0 alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    Options, WritePngOptionsTest,
    testing::Values(
        RefusalCase{"EmptyKey", {.text = {{"", "x"}}}, "text key \"\" not 1 to 79 characters long"},
        RefusalCase{"KeyOf80", {.text = {{std::string(80, 'k'), "x"}}},
                    "text key \"" + std::string(79, 'k') + "\" not 1 to 79 characters long"},
        RefusalCase{"LeadingSpace", {.text = {{" Title", "x"}}},
                    "text key \" Title\" has a leading, trailing or double space"},
        RefusalCase{"TrailingSpace", {.text = {{"Title ", "x"}}},
                    "text key \"Title \" has a leading, trailing or double space"},
        RefusalCase{"DoubleSpace", {.text = {{"A  B", "x"}}}, "text key \"A  B\" has a leading, trailing or double space"},
        RefusalCase{"TabInKey", {.text = {{"A\tB", "x"}}},
                    "text key \"A\tB\" holds a character that is not printable Latin-1"},
        RefusalCase{"NulInValue", {.text = {{"Title", std::string("a\0b", 3)}}},
                    "text value of \"Title\" holds a NUL byte"},
        RefusalCase{"ZeroDpi", {.dpi = 0.0}, "resolution of 0.000000 dpi"},
        RefusalCase{"NegativeDpi", {.dpi = -300.0}, "resolution of -300.000000 dpi"},
        RefusalCase{"NotANumberDpi", {.dpi = std::numeric_limits<double>::quiet_NaN()}, "resolution of nan dpi"},
        RefusalCase{"InfiniteDpi", {.dpi = std::numeric_limits<double>::infinity()}, "resolution of inf dpi"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WritePngTest, RefusesInconsistentPictures) {
  const std::vector<Rgb> two = distinct_colours(2);
  // The number of indices fits 2 x 1, so only the index 2 is wrong: a table of two colours allows
  // 0 and 1.
  const auto past_table = image::write_png_colour(2, 1, std::vector<std::uint16_t>{0, 2}, two);
  ASSERT_FALSE(past_table.ok());
  EXPECT_EQ(past_table.error().reason, "colour index 2 beyond a table of 2 colours");
  // Here both indices are valid, but 2 x 2 needs four of them and two are given.
  const auto wrong_count = image::write_png_colour(2, 2, std::vector<std::uint16_t>{0, 1}, two);
  ASSERT_FALSE(wrong_count.ok());
  EXPECT_EQ(wrong_count.error().problem, image::Problem::bad_argument);
  // Zero values do match 3 x 0, so a check of the count alone would accept this picture; the empty
  // size needs its own refusal.
  const auto empty = image::write_png_grey(3, 0, std::vector<std::uint16_t>{}, image::GreyDepth::bits16);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().reason, "empty picture (3 x 0)");
  // One entry more than the 65536 that a 16-bit index can reach. The single index 0 is valid, so
  // the size of the table is the only reason to refuse.
  const auto too_many_colours =
      image::write_png_colour(1, 1, std::vector<std::uint16_t>{0}, std::vector<Rgb>(image::kMaxColours + 1));
  ASSERT_FALSE(too_many_colours.ok());
  EXPECT_EQ(too_many_colours.error().reason, "colour table of 65537 entries");
}

}  // namespace
