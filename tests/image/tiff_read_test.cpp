// The TIFF reader: a table of layouts written by libtiff itself (grey, palette and
// RGB of 1 to 16 bits, alpha of both kinds, strips and tiles, planar files, both
// byte orders, several compressions) read back exactly, the RGBA conversion for
// the other kinds, and damaged, cut or oversized files.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "image/decode.h"
#include "image/encoders.h"
#include "image/format.h"
#include "image/tiff_reader.h"

namespace {

using image::Problem;
using image::Rgb;
using image_test::Bytes;
using image_test::TiffRecipe;

// The width is no multiple of 8 either: at 1 bit a row of 20 pixels takes three bytes with half of
// the last unused, so row padding is tested as well. The 360 pixels in all are what the size limit
// test counts on.
constexpr std::uint32_t kWidth = 20, kHeight = 18;  // more than one 16 x 16 tile each way

// What the extra sample after the colour means. Only an unassociated alpha of 0 turns the expected
// pixel black; with the other two kinds the colour samples are expected back as they were stored.
enum class Alpha { none, unassociated, associated, unspecified };

// One row of the table of written files. The rows are filled by position, so a field put in the
// middle would silently shift the values after it; new fields belong at the end, with a default.
struct Layout {
  const char* name;
  std::uint16_t bits;
  std::uint16_t photometric;
  Alpha alpha = Alpha::none;
  bool separate = false;
  std::uint32_t tile = 0;
  std::uint16_t compression = COMPRESSION_NONE;
  bool big_endian = false;
};
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

// A palette picture has one sample too, its index. The result is also the position of the extra
// sample within a pixel, which the checks below use to find alpha.
unsigned colour_samples(const Layout& l) { return l.photometric == PHOTOMETRIC_RGB ? 3 : 1; }

// Turns a layout into a full recipe with computed samples. The result depends on nothing but the
// layout, so the expected pixels can be worked out from the same values that were written.
TiffRecipe recipe_of(const Layout& l) {
  TiffRecipe recipe{.width = kWidth, .height = kHeight, .bits = l.bits, .photometric = l.photometric};
  const unsigned base = colour_samples(l);
  recipe.samples_per_pixel = static_cast<std::uint16_t>(base + (l.alpha == Alpha::none ? 0 : 1));
  if (l.alpha == Alpha::unassociated) recipe.extra = {EXTRASAMPLE_UNASSALPHA};
  if (l.alpha == Alpha::associated) recipe.extra = {EXTRASAMPLE_ASSOCALPHA};
  if (l.alpha == Alpha::unspecified) recipe.extra = {EXTRASAMPLE_UNSPECIFIED};
  recipe.separate = l.separate;
  recipe.tile = l.tile;
  recipe.compression = l.compression;
  recipe.big_endian = l.big_endian;
  // Holds for bits below 32 only, as a shift by 32 would be undefined. For 4 bits it is 15.
  const std::uint32_t maxval = (1u << l.bits) - 1;
  // The map holds all reds, then all greens, then all blues, each maxval + 1 entries long. The
  // cast wraps the values at 65536, so entry 8 is 72008 - 65536 = 6472.
  if (l.photometric == PHOTOMETRIC_PALETTE)
    for (std::uint32_t i = 0; i < 3 * (maxval + 1); ++i) recipe.colour_map.push_back(static_cast<std::uint16_t>(i * 9001));
  // The samples are laid out pixel by pixel for separate planes too, and the checks index them in
  // this order. At 8 bits, sample 1 of pixel 10 is (370 + 101) % 256 = 215.
  for (std::uint32_t p = 0; p < kWidth * kHeight; ++p) {
    for (unsigned c = 0; c < base; ++c)
      recipe.values.push_back(l.bits == 16 ? (p * 2731 + c * 9973) % 65536 : (p * 37 + c * 101) % (maxval + 1));
    // Alpha of 0 every third pixel, else full (kept for the extras that are no alpha).
    if (l.alpha != Alpha::none) recipe.values.push_back(p % 3 == 0 ? 0 : maxval);
  }
  return recipe;
}

// Rounds to nearest by adding half of maxval before dividing: 5 of 15 is (1275 + 7) / 15 = 85. The
// largest product, 65535 * 255, fits well in 32 bits.
std::uint8_t to8(std::uint32_t v, std::uint32_t maxval) { return static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval); }

// The colour the reader must give pixel p: samples scaled to 8 bits, white-is-0
// grey inverted, palette entries by their high byte, unassociated alpha of 0 black.
Rgb expected_colour(const Layout& l, const TiffRecipe& recipe, std::uint32_t p) {
  const std::uint32_t maxval = (1u << l.bits) - 1;
  const std::uint32_t* s = recipe.values.data() + std::size_t{p} * recipe.samples_per_pixel;
  // The recipes write alpha only as 0 or full, so black or the unchanged colour are the two
  // possible results and no blending has to be computed.
  if (l.alpha == Alpha::unassociated && s[colour_samples(l)] == 0) return Rgb{0, 0, 0};
  switch (l.photometric) {
    case PHOTOMETRIC_PALETTE: {
      // The number of entries for each channel, 256 at 8 bits. For index 1 the red is 9001 >> 8 =
      // 35, and the green comes from entry 257, where the wrapped value 19497 gives 76.
      const std::size_t n = recipe.colour_map.size() / 3;
      return Rgb{static_cast<std::uint8_t>(recipe.colour_map[s[0]] >> 8),
                 static_cast<std::uint8_t>(recipe.colour_map[n + s[0]] >> 8),
                 static_cast<std::uint8_t>(recipe.colour_map[2 * n + s[0]] >> 8)};
    }
    case PHOTOMETRIC_RGB: return Rgb{to8(s[0], maxval), to8(s[1], maxval), to8(s[2], maxval)};
    case PHOTOMETRIC_MINISWHITE: {
      // Inverted before scaling: a 4-bit sample of 5 becomes 10, and 10 of 15 is 170.
      const std::uint8_t g = to8(maxval - s[0], maxval);
      return Rgb{g, g, g};
    }
    default: {
      const std::uint8_t g = to8(s[0], maxval);
      return Rgb{g, g, g};
    }
  }
}

class TiffLayouts : public testing::TestWithParam<Layout> {};

// Writes the layout through libtiff, reads it back as colour and as depth, and compares pixel by
// pixel with the recipe. The sizes are asserted first because the loop indexes by them.
TEST_P(TiffLayouts, ReadsEveryPixel) {
  const Layout& l = GetParam();
  const TiffRecipe recipe = recipe_of(l);
  const Bytes tiff = image_test::encode_tiff(recipe);
  ASSERT_EQ(image::detect_format(tiff), image::Format::tiff);
  const auto colour = image::read_colour(tiff);
  ASSERT_TRUE(colour.ok()) << colour.error().reason;
  ASSERT_EQ(colour->width, kWidth);
  ASSERT_EQ(colour->height, kHeight);
  const auto depth = image::read_depth(tiff);
  ASSERT_TRUE(depth.ok()) << depth.error().reason;
  ASSERT_EQ(depth->values.size(), std::size_t{kWidth} * kHeight);
  const std::uint32_t maxval = (1u << l.bits) - 1;
  // A palette's indices are no measure of brightness. Its depth comes from the 8-bit colours they
  // stand for, so the input range is 255 even for a 4-bit palette.
  EXPECT_EQ(depth->input_maxval, l.photometric == PHOTOMETRIC_PALETTE ? 255u : maxval);
  for (std::uint32_t p = 0; p < kWidth * kHeight; ++p) {
    // Compared through the table, so the order in which the reader numbers its colours does not
    // matter here.
    ASSERT_EQ(colour->colours[colour->indices[p]], expected_colour(l, recipe, p)) << "pixel " << p;
    const std::uint32_t* s = recipe.values.data() + std::size_t{p} * recipe.samples_per_pixel;
    // With one colour sample, s[1] is the extra sample. It may be looked at only when there is
    // one, so the alpha test has to come first: without alpha, s[1] would be the next pixel, and
    // past the end for the last one.
    if (l.photometric == PHOTOMETRIC_MINISBLACK && (l.alpha == Alpha::none || s[1] == maxval)) {
      // The division is exact, since 1, 3, 15, 255 and 65535 all divide 65535. The largest
      // product, 65535 * 65535, still fits in 32 unsigned bits.
      ASSERT_EQ(depth->values[p], s[0] * 65535 / maxval) << "grey is the depth, every bit kept; pixel " << p;
    }
    if (l.alpha == Alpha::unassociated && s[colour_samples(l)] == 0) {
      ASSERT_EQ(depth->values[p], 0) << "pixel " << p;
    }
  }
}

// Fields left out take the defaults of Layout. The compressed rows need a libtiff built with LZW,
// Deflate and PackBits. Rgb8PackBits is big-endian as well, though its name does not say so.
INSTANTIATE_TEST_SUITE_P(
    Written, TiffLayouts,
    testing::Values(Layout{"Grey8", 8, PHOTOMETRIC_MINISBLACK},
                    Layout{"Grey16LzwBigEndian", 16, PHOTOMETRIC_MINISBLACK, Alpha::none, false, 0, COMPRESSION_LZW, true},
                    Layout{"Grey16Tiled", 16, PHOTOMETRIC_MINISBLACK, Alpha::none, false, 16},
                    Layout{"Grey1", 1, PHOTOMETRIC_MINISBLACK},
                    Layout{"Grey4WhiteIsZero", 4, PHOTOMETRIC_MINISWHITE},
                    Layout{"Grey2Tiled", 2, PHOTOMETRIC_MINISBLACK, Alpha::none, false, 16},
                    Layout{"GreyAlpha8", 8, PHOTOMETRIC_MINISBLACK, Alpha::unassociated},
                    Layout{"GreyAlpha16Separate", 16, PHOTOMETRIC_MINISBLACK, Alpha::unassociated, true},
                    Layout{"Palette8", 8, PHOTOMETRIC_PALETTE},
                    Layout{"Palette4Deflate", 4, PHOTOMETRIC_PALETTE, Alpha::none, false, 0, COMPRESSION_ADOBE_DEFLATE},
                    Layout{"Rgb8", 8, PHOTOMETRIC_RGB},
                    Layout{"Rgb8PackBits", 8, PHOTOMETRIC_RGB, Alpha::none, false, 0, COMPRESSION_PACKBITS, true},
                    Layout{"Rgb16Separate", 16, PHOTOMETRIC_RGB, Alpha::none, true},
                    Layout{"Rgb8SeparateTiled", 8, PHOTOMETRIC_RGB, Alpha::none, true, 16},
                    Layout{"Rgba8Deflate", 8, PHOTOMETRIC_RGB, Alpha::unassociated, false, 0, COMPRESSION_ADOBE_DEFLATE},
                    Layout{"Rgba16TiledBigEndian", 16, PHOTOMETRIC_RGB, Alpha::unassociated, false, 16, COMPRESSION_NONE, true},
                    Layout{"RgbPremultiplied8", 8, PHOTOMETRIC_RGB, Alpha::associated},
                    Layout{"RgbWithAnUnnamedExtra8", 8, PHOTOMETRIC_RGB, Alpha::unspecified}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TiffRead, OtherKindsGoThroughRgba) {
  // CMYK inks: none, full magenta and yellow, full black.
  TiffRecipe cmyk{.width = 3, .height = 1, .bits = 8, .samples_per_pixel = 4, .photometric = PHOTOMETRIC_SEPARATED,
                .values = {0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255}};
  // Ink takes light away: full magenta removes green and full yellow removes blue, so the second
  // pixel must come out pure red, and no ink at all is white.
  const auto picture = image::read_colour(image_test::encode_tiff(cmyk));
  ASSERT_TRUE(picture.ok()) << picture.error().reason;
  ASSERT_EQ(picture->width, 3u);
  EXPECT_EQ(picture->colours[picture->indices[0]], (Rgb{255, 255, 255}));
  EXPECT_EQ(picture->colours[picture->indices[1]], (Rgb{255, 0, 0}));
  EXPECT_EQ(picture->colours[picture->indices[2]], (Rgb{0, 0, 0}));
}

TEST(TiffRead, KindsNotReadAreUnsupported) {
  // Samples of 32 bits, which neither the reader nor libtiff's RGBA conversion takes.
  TiffRecipe wide{.width = 2, .height = 2, .bits = 32, .photometric = PHOTOMETRIC_MINISBLACK, .values = {1, 2, 3, 4}};
  const Bytes tiff = image_test::encode_tiff(wide);
  const auto depth = image::read_depth(tiff);
  ASSERT_FALSE(depth.ok());
  EXPECT_EQ(depth.error().problem, Problem::unsupported);
  // rfind with position 0 finds the text only at the very start, so this is a test for a prefix.
  // What follows in the brackets is left open.
  EXPECT_EQ(depth.error().reason.rfind("unsupported kind of TIFF picture (", 0), 0u) << depth.error().reason;
}

TEST(TiffRead, DamagedAndCutFilesAreErrorsAndPrintNothing) {
  // Compressed samples of 16 bits with alpha, so that cuts can fall inside packed data as well as
  // in the header or the directory.
  Layout rgba{"Rgba16", 16, PHOTOMETRIC_RGB, Alpha::unassociated, false, 0, COMPRESSION_LZW};
  const Bytes tiff = image_test::encode_tiff(recipe_of(rgba));
  // Everything up to GetCapturedStderr at the end of the test is covered, so one stray message
  // from any of the cuts fails the test.
  testing::internal::CaptureStderr();
  // Starts with an empty file and always stays short of the full length, so every part must be
  // refused.
  for (std::size_t length = 0; length < tiff.size(); length += 7) {
    const Bytes part(tiff.begin(), tiff.begin() + static_cast<std::ptrdiff_t>(length));
    // Calls the TIFF reader directly, because the empty part has no signature by which read_depth
    // could choose a reader.
    const auto depth = image::read_tiff_depth(part);
    ASSERT_FALSE(depth.ok()) << "cut at " << length;
    EXPECT_FALSE(depth.error().reason.empty());
    EXPECT_FALSE(image::read_tiff_colour(part).ok()) << "cut at " << length;
  }
  // libtiff puts the directory after the pixels: losing the end of the file loses
  // the directory, and the file reads as cut short.
  const auto cut = image::read_depth(Bytes(tiff.begin(), tiff.end() - 20));
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().problem, Problem::truncated) << cut.error().reason;
  EXPECT_EQ(cut.error().reason, "truncated TIFF data");

  // A whole directory of one unknown tag: no size, no pixels.
  Bytes garbage = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0xFF, 0xFF, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The directory is complete: 8 bytes of header, a count, one entry of 12 bytes and a zero offset
  // for the next. Nothing is cut off, so the file must count as corrupt and not as truncated.
  const auto broken = image::read_depth(garbage);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().reason.rfind("corrupt TIFF data (", 0), 0u) << broken.error().reason;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libtiff's messages are never printed";
}

TEST(TiffRead, SizeIsCheckedAsForPng) {
  const Bytes tiff = image_test::encode_tiff(recipe_of(Layout{"Grey8", 8, PHOTOMETRIC_MINISBLACK}));
  // The 360 pixels are well within 1000, so only the width, one above its limit, can be the
  // reason.
  const auto wide = image::read_depth(tiff, {.max_pixels = 1000, .max_width = 19});
  ASSERT_FALSE(wide.ok());
  EXPECT_EQ(wide.error().problem, Problem::too_large);
  EXPECT_EQ(wide.error().reason, "picture too large (20 x 18): wider than the 19 pixels a line may be");
  // One pixel fewer than the picture has, with the width limit far away, so the pixel count alone
  // decides.
  const auto many = image::read_colour(tiff, {.max_pixels = 359, .max_width = 1000});
  ASSERT_FALSE(many.ok());
  EXPECT_EQ(many.error().reason, "picture too large (20 x 18): more than the 359 pixels a picture may have");
}

TEST(DetectFormat, NewKindsByContent) {
  // Takes ints so that letters and numbers can be mixed in one list; each is cut to a byte.
  const auto bytes = [](std::initializer_list<int> v) {
    Bytes b;
    for (const int x : v) b.push_back(static_cast<std::uint8_t>(x));
    return b;
  };
  using image::Format;
  EXPECT_EQ(image::detect_format(bytes({0xFF, 0xD8, 0xFF, 0xE0})), Format::jpeg);
  EXPECT_EQ(image::detect_format(bytes({0xFF, 0xD8})), Format::jpeg) << "cut short, still a JPEG to report as cut";
  // A third byte that contradicts the signature rules JPEG out, while a missing one, as in the
  // line before, does not.
  EXPECT_EQ(image::detect_format(bytes({0xFF, 0xD8, 0x00})), Format::unknown);
  EXPECT_EQ(image::detect_format(bytes({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P'})), Format::webp);
  // RIFF is a container shared with other formats, so the name at byte 8 decides, and the four
  // size bytes before it play no part.
  EXPECT_EQ(image::detect_format(bytes({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'})), Format::unknown);
  EXPECT_EQ(image::detect_format(bytes({'I', 'I', 42, 0})), Format::tiff);
  EXPECT_EQ(image::detect_format(bytes({'M', 'M', 0, 42})), Format::tiff);
  EXPECT_EQ(image::detect_format(bytes({'I', 'I', 43, 0})), Format::tiff) << "BigTIFF";
  EXPECT_EQ(image::detect_format(bytes({'M', 'M', 42, 0})), Format::unknown) << "the byte order contradicted";
  EXPECT_STREQ(image::format_name(Format::webp), "WebP");
  const auto unknown = image::read_depth(bytes({'G', 'I', 'F', '8'}));
  ASSERT_FALSE(unknown.ok());
  // The whole message is compared, so a newly supported format that is added to it has to be added
  // here too.
  EXPECT_EQ(unknown.error().reason, "not a PNG, JPEG, WebP, TIFF, PNM or PCX picture");
}

}  // namespace
