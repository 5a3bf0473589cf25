// The JPEG reader: grey, colour and CMYK files from libjpeg's own encoder, the
// eight Exif orientations on a picture with no symmetry, the Exif parser on
// malformed segments, and damaged, cut or oversized files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image/decode.h"
#include "image/encoders.h"
#include "image/format.h"
#include "image/jpeg_reader.h"

namespace {

using image::Problem;
using image::Rgb;
using image_test::Bytes;
using image_test::JpegRecipe;

// A picture of 8 x 8 blocks, each of one grey from `greys` (row-major, `across`
// blocks a row). Flat blocks survive quality 100 within a step or two.
JpegRecipe block_picture(unsigned across, const std::vector<std::uint8_t>& greys) {
  // Integer division: greys left over after the last full row of blocks are dropped, so a list is
  // meant to be a multiple of `across`. Six greys at 3 across give 2 rows, a 24 x 16 picture.
  const unsigned down = static_cast<unsigned>(greys.size()) / across;
  JpegRecipe recipe{.width = 8 * across, .height = 8 * down, .components = 1};
  // Samples go in raster order, and dividing by 8 maps each pixel to its block. With 3 across,
  // pixel x = 10, y = 9 takes greys[1 * 3 + 1], the fifth grey.
  for (std::uint32_t y = 0; y < recipe.height; ++y)
    for (std::uint32_t x = 0; x < recipe.width; ++x) recipe.samples.push_back(greys[(y / 8) * across + x / 8]);
  return recipe;
}

// The grey of each 8 x 8 block of a depth view, read at the block's middle.
std::vector<int> block_greys(const image::DepthMap& map) {
  std::vector<int> out;
  // Depth values are 16-bit, an 8-bit grey v being widened to v * 257 (255 * 257 = 65535), so
  // dividing by 257 brings back the file's own scale. The order is row-major, as block_picture
  // takes its greys, so the two lists compare directly.
  for (std::uint32_t by = 0; by < map.height / 8; ++by)
    for (std::uint32_t bx = 0; bx < map.width / 8; ++bx)
      out.push_back(map.values[std::size_t{by * 8 + 4} * map.width + bx * 8 + 4] / 257);
  return out;
}

// An ASSERT in a helper leaves only the helper: the calling test is marked failed but goes on.
void expect_near(const std::vector<int>& got, const std::vector<int>& want, int tolerance) {
  // Has to come before the loop, which indexes `want` by the size of `got`.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "block " << i;
}

TEST(JpegRead, GreyBaselineAndProgressiveGiveTheBlocks) {
  // The two encodings arrange the same coefficients differently in the file, so both must give the
  // same blocks.
  for (const bool progressive : {false, true}) {
    JpegRecipe recipe = block_picture(3, {0, 40, 90, 140, 200, 255});
    recipe.progressive = progressive;
    const Bytes jpeg = image_test::encode_jpeg(recipe);
    ASSERT_EQ(image::detect_format(jpeg), image::Format::jpeg);
    const auto map = image::read_depth(jpeg);
    ASSERT_TRUE(map.ok()) << map.error().reason;
    EXPECT_EQ(map->width, 24u);
    EXPECT_EQ(map->height, 16u);
    // These two describe the file's samples, 8 bits up to 255, not the 16-bit range that the depth
    // values are widened to.
    EXPECT_EQ(map->input_maxval, 255u);
    EXPECT_EQ(map->input_bits, 8u);
    expect_near(block_greys(map.value()), {0, 40, 90, 140, 200, 255}, 1);

    const auto colour = image::read_colour(jpeg);
    ASSERT_TRUE(colour.ok()) << colour.error().reason;
    // A colour view is a table of colours plus one index a pixel. Checking the table covers the
    // whole picture, as a pixel can only show a colour from it.
    for (const Rgb c : colour->colours) EXPECT_TRUE(c.r == c.g && c.g == c.b) << "a grey file gives grey colours";
  }
}

TEST(JpegRead, ColourAndCmykComeBackAsRgb) {
  const std::vector<Rgb> blocks = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  JpegRecipe rgb{.width = 32, .height = 8, .components = 3};
  // The same colours as Adobe's programs store CMYK: each ink inverted (255 = none).
  JpegRecipe cmyk{.width = 32, .height = 8, .components = 4};
  // Both recipes are filled in the same pass, so block b means the same colour in each. The
  // picture is one row of four blocks, hence x / 8 alone picks the colour.
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 32; ++x) {
      const Rgb c = blocks[x / 8];
      rgb.samples.insert(rgb.samples.end(), {c.r, c.g, c.b});
      // With inverted inks R, G and B serve directly as C, M and Y, and 255 means no black. Red is
      // stored as 255, 0, 0, 255: no cyan, full magenta, full yellow, no black.
      cmyk.samples.insert(cmyk.samples.end(), {c.r, c.g, c.b, 255});
    }
  for (const JpegRecipe* recipe : {&rgb, &cmyk}) {
    const auto picture = image::read_colour(image_test::encode_jpeg(*recipe));
    ASSERT_TRUE(picture.ok()) << picture.error().reason;
    ASSERT_EQ(picture->width, 32u);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      // The middle of block b on row 4, found through the index table: for block 2 that is pixel 4
      // * 32 + 20 = 148. Staying off the block's edge keeps a neighbour's colour out of the
      // reading.
      const Rgb got = picture->colours[picture->indices[4 * 32 + 8 * b + 4]];
      EXPECT_NEAR(got.r, blocks[b].r, 3) << "components " << recipe->components << " block " << b;
      EXPECT_NEAR(got.g, blocks[b].g, 3) << "components " << recipe->components << " block " << b;
      EXPECT_NEAR(got.b, blocks[b].b, 3) << "components " << recipe->components << " block " << b;
    }
  }
}

// One orientation with the layout expected after turning. Orientations 5 to 8 swap the sides, so
// `across` is 3 there and 2 for the others.
struct OrientationCase {
  unsigned orientation;
  unsigned across;             // blocks a row as seen
  std::vector<int> seen;       // the blocks as seen, row-major
};
// GoogleTest finds this by argument-dependent lookup and uses it in failure messages in place of a
// dump of the struct's bytes.
void PrintTo(const OrientationCase& c, std::ostream* os) { *os << "orientation " << c.orientation; }

class JpegOrientation : public testing::TestWithParam<OrientationCase> {};

// Stored, 2 blocks across and 3 down:   a b      a = 10  b = 60
//                                       c d      c = 110 d = 160
//                                       e f      e = 210 f = 250
TEST_P(JpegOrientation, TurnsThePictureUpright) {
  const OrientationCase& c = GetParam();
  // The tag is written in both byte orders, since Exif allows either and the picture must come out
  // the same.
  for (const bool little : {false, true}) {
    JpegRecipe recipe = block_picture(2, {10, 60, 110, 160, 210, 250});
    // Only the tag differs between cases. The stored samples stay the 16 x 24 picture drawn above,
    // so a difference in the result comes from the turning.
    recipe.app1 = image_test::exif_orientation_block(c.orientation, little);
    const Bytes jpeg = image_test::encode_jpeg(recipe);
    const auto map = image::read_jpeg_depth(jpeg);
    ASSERT_TRUE(map.ok()) << map.error().reason;
    EXPECT_EQ(map->width, 8 * c.across);
    // Six blocks of 8 pixels make 48 over the two sides' block counts: 2 across gives a height of
    // 24, 3 across gives 16.
    EXPECT_EQ(map->height, 48 / c.across);
    expect_near(block_greys(map.value()), c.seen, 1);
    const auto colour = image::read_jpeg_colour(jpeg);
    ASSERT_TRUE(colour.ok()) << colour.error().reason;
    EXPECT_EQ(colour->width, map->width);
    // Compares one pixel, the middle of the top left block, exactly. Both views decode the same
    // grey data, so no tolerance is needed once the depth is scaled back to 8 bits.
    EXPECT_EQ(colour->colours[colour->indices[4 * colour->width + 4]].r, map->values[4 * map->width + 4] / 257)
        << "both views turn the same way";
  }
}

// Named as in the drawing above the test, so that each row of the table below can be checked
// against it by eye.
constexpr int a = 10, b = 60, c = 110, d = 160, e = 210, f = 250;
// Orientation 6 as an example: turning clockwise makes the left column, read from the bottom up,
// the top row. The column a c e becomes e c a, and b d f becomes f d b below it.
INSTANTIATE_TEST_SUITE_P(AllEight, JpegOrientation,
                         testing::Values(OrientationCase{1, 2, {a, b, c, d, e, f}},
                                         OrientationCase{2, 2, {b, a, d, c, f, e}},   // mirrored left to right
                                         OrientationCase{3, 2, {f, e, d, c, b, a}},   // half a turn
                                         OrientationCase{4, 2, {e, f, c, d, a, b}},   // mirrored top to bottom
                                         OrientationCase{5, 3, {a, c, e, b, d, f}},   // transposed
                                         OrientationCase{6, 3, {e, c, a, f, d, b}},   // a quarter turn clockwise
                                         OrientationCase{7, 3, {f, d, b, e, c, a}},   // transversed
                                         OrientationCase{8, 3, {b, d, f, a, c, e}}),  // a quarter turn back
                         [](const auto& info) { return "Orientation" + std::to_string(info.param.orientation); });

// `expected` is 1, upright, wherever the tag can't be used, so a bad segment leaves the picture
// unturned. `name` becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct ExifCase {
  const char* name;
  Bytes block;
  unsigned expected;
};
void PrintTo(const ExifCase& c, std::ostream* os) { *os << c.name; }

// Overwrites bytes in a copy, so kBlock stays intact for the other cases. The size never changes:
// at() throws if a patch would run past the end.
Bytes with(Bytes b, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  for (const auto v : bytes) b.at(at++) = v;
  return b;
}
// Also works on a copy. Sizes here are below the block's own, as a larger one would pad with zeros
// instead of cutting.
Bytes cut(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

class ExifOrientation : public testing::TestWithParam<ExifCase> {};

// Calls the parser directly on the segment's bytes, with no JPEG around them.
TEST_P(ExifOrientation, ReadsOnlyAWellFormedTag) {
  EXPECT_EQ(image::detail::exif_orientation(GetParam().block), GetParam().expected);
}

// In the big-endian block: TIFF header at 6, IFD0 at 14 (entry count), the
// orientation entry at 28: tag 28-29, type 30-31, count 32-35, value 36-37.
const Bytes kBlock = image_test::exif_orientation_block(6);
// Offsets in the block count from the TIFF header at 6, so IFD0 at 14 is stored as 8. An offset of
// 0xFFFFFFFF plus 6 would wrap to 5 in 32 bits and seem to lie inside the block.
// EntryCountPastTheEnd still gives 6, because the real entry comes before the data runs out.
// OnlyTheOtherTag keeps one entry, bytes 16 to 27, and cuts just before the orientation.
INSTANTIATE_TEST_SUITE_P(
    Segments, ExifOrientation,
    testing::Values(ExifCase{"BigEndian", kBlock, 6}, ExifCase{"LittleEndian", image_test::exif_orientation_block(8, true), 8},
                    ExifCase{"Empty", {}, 1}, ExifCase{"NotExif", with(kBlock, 0, {'J', 'F', 'I', 'F'}), 1},
                    ExifCase{"HeaderOnly", cut(kBlock, 6), 1}, ExifCase{"ByteOrderUnknown", with(kBlock, 6, {'I', 'M'}), 1},
                    ExifCase{"Not42", with(kBlock, 8, {0, 43}), 1},
                    ExifCase{"DirectoryPastTheEnd", with(kBlock, 10, {0, 0, 0x10, 0}), 1},
                    ExifCase{"DirectoryOffsetWraps", with(kBlock, 10, {0xFF, 0xFF, 0xFF, 0xFF}), 1},
                    ExifCase{"EntryCountPastTheEnd", with(kBlock, 14, {0xFF, 0xFF}), 6},
                    ExifCase{"EntryCutShort", cut(kBlock, 36), 1}, ExifCase{"WrongType", with(kBlock, 30, {0, 4}), 1},
                    ExifCase{"CountOfTwo", with(kBlock, 32, {0, 0, 0, 2}), 1},
                    ExifCase{"ValueZero", with(kBlock, 36, {0, 0}), 1}, ExifCase{"ValueNine", with(kBlock, 36, {0, 9}), 1},
                    ExifCase{"OnlyTheOtherTag", cut(with(kBlock, 14, {0, 1}), 28), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JpegRead, DamagedAndCutFilesAreErrors) {
  JpegRecipe recipe = block_picture(4, {0, 30, 60, 90, 120, 150, 180, 210, 240, 250, 20, 70, 130, 170, 220, 5});
  recipe.quality = 90;
  const Bytes jpeg = image_test::encode_jpeg(recipe);
  // Every length short of the whole file, the end marker cut off included.
  for (std::size_t length = 2; length < jpeg.size(); ++length) {
    const Bytes part(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(length));
    const auto depth = image::read_depth(part);
    const auto colour = image::read_colour(part);
    ASSERT_FALSE(depth.ok()) << "cut at " << length;
    ASSERT_FALSE(colour.ok()) << "cut at " << length;
    EXPECT_FALSE(depth.error().reason.empty());
    EXPECT_EQ(depth.error().reason, colour.error().reason);
  }
  const auto half = image::read_depth(Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)));
  ASSERT_FALSE(half.ok());
  EXPECT_EQ(half.error().problem, Problem::truncated);
  EXPECT_EQ(half.error().reason, "truncated JPEG data");

  // A start marker followed by FF 00, which is no marker that can open a segment. Only the mention
  // of JPEG is checked, not the exact wording.
  const auto marker_only = image::read_depth(Bytes{0xFF, 0xD8, 0xFF, 0x00, 0x12, 0x34});
  ASSERT_FALSE(marker_only.ok());
  EXPECT_NE(marker_only.error().reason.find("JPEG"), std::string::npos) << marker_only.error().reason;

  // A segment whose length runs past the data: libjpeg's own message.
  Bytes bad_segment = jpeg;
  // Skips the start marker, then looks for FF C0, the baseline frame header. The bound keeps the
  // marker and its two length bytes inside the data.
  std::size_t sof = 2;
  while (sof + 4 < bad_segment.size() && !(bad_segment[sof] == 0xFF && bad_segment[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 4, bad_segment.size());
  // A segment's length is big-endian and counts its own two bytes, so 5 leaves three bytes for the
  // fields.
  bad_segment[sof + 2] = 0x00;
  bad_segment[sof + 3] = 0x05;  // a frame header too short for its own fields
  const auto bogus = image::read_depth(bad_segment);
  ASSERT_FALSE(bogus.ok());
  EXPECT_EQ(bogus.error().problem, Problem::corrupt);
  // rfind with position 0 can match only at the start, which makes this a prefix test. The text in
  // the brackets is left open, as it comes from libjpeg.
  EXPECT_EQ(bogus.error().reason.rfind("corrupt JPEG data (", 0), 0u) << bogus.error().reason;

  // Entropy-coded data replaced by a marker, which libjpeg only warns about.
  Bytes hit_marker = jpeg;
  std::size_t sos = 2;
  while (sos + 4 < hit_marker.size() && !(hit_marker[sos] == 0xFF && hit_marker[sos + 1] == 0xDA)) ++sos;
  // The scan header's length leaves out the marker but counts itself, so marker + 2 + length is
  // the first entropy-coded byte. One component has a length of 8, which puts the data at sos +
  // 10.
  const std::size_t data = sos + 2 + (std::size_t{hit_marker[sos + 2]} << 8 | hit_marker[sos + 3]);
  ASSERT_LT(data + 4, hit_marker.size());
  // In entropy-coded data FF 00 stands for a plain FF byte, while FF before D0 is a restart
  // marker. The decoder therefore meets a marker in the middle of the scan.
  hit_marker[data + 2] = 0xFF;
  hit_marker[data + 3] = 0xD0;
  EXPECT_FALSE(image::read_depth(hit_marker).ok()) << "damaged data found by a warning is an error";
}

TEST(JpegRead, SizeIsCheckedAsForPng) {
  const Bytes jpeg = image_test::encode_jpeg(block_picture(4, {1, 2, 3, 4, 5, 6, 7, 8}));  // 32 x 16
  // The pixel limit is far above the picture's 512, so only the width can be refused.
  const auto narrow = image::read_depth(jpeg, {.max_pixels = 1u << 20, .max_width = 16});
  ASSERT_FALSE(narrow.ok());
  EXPECT_EQ(narrow.error().problem, Problem::too_large);
  EXPECT_EQ(narrow.error().reason, "picture too large (32 x 16): wider than the 16 pixels a line may be");
  // One pixel below 32 * 16 = 512, with a width limit that can't interfere.
  const auto few = image::read_colour(jpeg, {.max_pixels = 511, .max_width = 1000});
  ASSERT_FALSE(few.ok());
  EXPECT_EQ(few.error().reason, "picture too large (32 x 16): more than the 511 pixels a picture may have");

  // Turned a quarter, the picture is 16 wide: the width limit applies to both.
  JpegRecipe turned = block_picture(4, {1, 2, 3, 4, 5, 6, 7, 8});
  // Orientation 6 makes the 32 x 16 picture 16 x 32. The upright width would just meet the limit
  // of 16, so the refusal must come from the stored width.
  turned.app1 = image_test::exif_orientation_block(6);
  const auto tall = image::read_depth(image_test::encode_jpeg(turned), {.max_pixels = 1u << 20, .max_width = 16});
  ASSERT_FALSE(tall.ok());
  EXPECT_EQ(tall.error().problem, Problem::too_large);
}

TEST(JpegRead, PrintsNothing) {
  JpegRecipe recipe = block_picture(2, {1, 2});
  Bytes jpeg = image_test::encode_jpeg(recipe);
  // Takes off the end marker and the bytes before it, so the decoder has something to complain
  // about.
  jpeg.resize(jpeg.size() - 10);
  // libjpeg's default error handler writes to stderr. The capture must start before the read, and
  // GetCapturedStderr ends it.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(image::read_depth(jpeg).ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
