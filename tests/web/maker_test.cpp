// The page's maker in process: alzura's files from the classic runs, the stereogram
// rule and the guides band on pictures of any size, the level mapping, the errors
// and the PCX file of a result; the linked method (the default) in the classic
// units, cross-eyed, and pink noise; the depth maps of text masks and the viewing
// aids, against the shaping and `alz view`.
#include "web/maker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "alz/in_process.h"
#include "engine/pcx/codec.h"
#include "engine/surface/surface.h"
#include "make/linked.h"
#include "make/make.h"
#include "make/pattern.h"
#include "make/pcx.h"
#include "reveal/picture.h"
#include "text/text_depth.h"
#include "web/aids.h"
#include "web/linked_text.h"

namespace {

// Reads the whole file in binary mode, so no byte is translated. A path that cannot be opened
// gives an empty vector and no error, so a missing sample shows up only in what the caller does
// with the bytes.
std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SOURCE_DIR has to be defined as a string literal. Sample and golden paths hang from it, so they
// don't depend on the directory a test runs in.
std::string source(const std::string& relative) { return std::string(SOURCE_DIR) + "/" + relative; }

// An RGBA picture whose pixels come from grey(x, y).
template <typename Grey>
std::vector<std::uint8_t> rgba_of(std::uint32_t w, std::uint32_t h, Grey grey) {
  // The width is widened to size_t before the multiplication, so the product is not formed in 32
  // bits. A width of 0 gives an empty vector, which the Refused cases without a pattern rely on.
  std::vector<std::uint8_t> out(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = out.data() + (std::size_t{y} * w + x) * 4;
      // The cast keeps the low 8 bits of whatever grey returns, so a generator that returns x
      // itself gives distinct greys only for widths up to 256.
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(grey(x, y));
      p[3] = 255;
    }
  }
  return out;
}

// The leading false marks raw RGBA pixels, whose size must be handed over beside them; pcx_input
// passes true and a size of 0 x 0, since the file carries its own. Each caller keeps the byte
// vector in a local while the request is in use, so the tests hold whether Input copies the bytes
// or refers to them.
web::Input rgba_input(const std::vector<std::uint8_t>& pixels, std::uint32_t w, std::uint32_t h) {
  return web::Input{false, pixels, w, h};
}

web::Input pcx_input(const std::vector<std::uint8_t>& file) { return web::Input{true, file, 0, 0}; }

// alzura's runs, against the golden files of its output.
struct GoldenCase {
  // File under tests/golden. Its name repeats the period and the eye setting (sphere-100-1 is
  // period 100, cross-eyed), but the test reads both from the fields below, so the two must be
  // kept in step.
  const char* golden;
  const char* pattern;  // nullptr: random dots
  const char* depth;
  int period;
  bool cross_eyed;
};

class ClassicRun : public ::testing::TestWithParam<GoldenCase> {};

// Runs make and then encode_pcx and compares the whole file, header and packed lines included. The
// seed is left at the request's default, so the random-dot goldens depend on that default as well
// as on the method.
TEST_P(ClassicRun, GivesAlzurasFile) {
  const GoldenCase& c = GetParam();
  const auto depth = read_bytes(source(std::string("samples/") + c.depth));
  const auto pattern = c.pattern ? read_bytes(source(std::string("samples/") + c.pattern)) : std::vector<std::uint8_t>{};
  web::Request q;
  q.method = make_core::Method::classic;
  q.depth = pcx_input(depth);
  if (c.pattern) q.pattern = pcx_input(pattern);
  q.period = c.period;
  // With 15 levels an index i of the depth picture becomes level i, since round(i x 15 / 15) = i.
  // 15 is also below half of 40, the shortest period run here, which the classic method demands.
  q.depth_levels = 15;
  q.cross_eyed = c.cross_eyed;
  web::Result result;
  std::string error;
  ASSERT_TRUE(web::make(q, result, error)) << error;
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(web::encode_pcx(result, file, error)) << error;
  EXPECT_EQ(file, read_bytes(source(std::string("tests/golden/") + c.golden)));
}

// Random dots and a pattern each appear once plain and once cross-eyed, and each at both periods,
// 40 and 100.
INSTANTIATE_TEST_SUITE_P(Samples, ClassicRun,
                         ::testing::Values(GoldenCase{"sphere-40-0.pcx", nullptr, "sphere.pcx", 40, false},
                                           GoldenCase{"sphere-100-1.pcx", nullptr, "sphere.pcx", 100, true},
                                           GoldenCase{"pattern-pyramid-100-0.pcx", "pattern.pcx", "pyramid.pcx", 100, false},
                                           GoldenCase{"pattern-pyramid-40-1.pcx", "pattern.pcx", "pyramid.pcx", 40, true}));

// On every stretch of a line whose level stays the same for a whole period and
// more, each pixel repeats the one a period to its left.
struct SizeCase {
  std::uint32_t width, height;
  int period, depth;
  bool guides;
};

class AnySize : public ::testing::TestWithParam<SizeCase> {};

// Checks the sizes first and the repeats after. Small cases may leave both loops empty: at width
// 40 and period 40 the far loop would run from 40 to below 20 and the near one from 42 to below
// 40, so there only the sizes and the band are tested.
TEST_P(AnySize, RepeatsWithThePeriodWhereTheDepthIsFlat) {
  const SizeCase& c = GetParam();
  // Left half far, right half near: two flat stretches on every line.
  const auto pixels = rgba_of(c.width, c.height, [&](std::uint32_t x, std::uint32_t) { return x < c.width / 2 ? 0 : 255; });
  web::Request q;
  q.method = make_core::Method::classic;
  q.depth = rgba_input(pixels, c.width, c.height);
  q.period = c.period;
  q.depth_levels = c.depth;
  q.guides = c.guides;
  q.seed = 7;
  web::Result r;
  std::string error;
  ASSERT_TRUE(web::make(q, r, error)) << error;
  ASSERT_EQ(r.picture.width, c.width);
  // The band adds lines above the stereogram, so the picture is taller than the depth map. Row y
  // of the map is row y + band of the result, which is the offset used for the row pointer below.
  ASSERT_EQ(r.picture.height, c.height + r.band);
  EXPECT_EQ(r.band, c.guides ? make_core::guide_band_height(c.period) : 0u);
  ASSERT_EQ(r.picture.indices.size(), std::size_t{r.picture.width} * r.picture.height);
  // Grey 255 reaches the full depth, so the right half repeats at the period less the depth: 125 -
  // 25 = 100 in the 641 pixel case, where the near check runs from 320 + 1 + 100 = 421 to the end
  // of the line.
  const auto near_period = static_cast<std::uint32_t>(c.period - c.depth);
  for (std::uint32_t y = 0; y < c.height; ++y) {
    const std::uint16_t* row = r.picture.indices.data() + std::size_t{y + r.band} * c.width;
    // Starting at the period keeps x - period from going below zero, which matters because the
    // subtraction is unsigned.
    for (std::uint32_t x = static_cast<std::uint32_t>(c.period); x < c.width / 2; ++x) {
      ASSERT_EQ(row[x], row[x - c.period]) << "far, x " << x << " y " << y;
    }
    // The pixel where the level rises may take an entry past the shortened period
    // (the edit happens at the table position it is read from); the repeat starts
    // after it.
    for (std::uint32_t x = c.width / 2 + 1 + near_period; x < c.width; ++x) {
      ASSERT_EQ(row[x], row[x - near_period]) << "near, x " << x << " y " << y;
    }
  }
}

// The depths stay below half the period, as the classic method requires; 19 is the largest whole
// depth allowed for period 40. The 7 x 3 case compares one near pixel a line: x = 6 with x = 4.
INSTANTIATE_TEST_SUITE_P(Sizes, AnySize,
                         ::testing::Values(SizeCase{1, 1, 1, 0, false}, SizeCase{1, 1, 1, 0, true},
                                           SizeCase{7, 3, 3, 1, true}, SizeCase{641, 480, 125, 25, false},
                                           SizeCase{3000, 17, 90, 30, true}, SizeCase{1920, 1080, 125, 25, true},
                                           SizeCase{40, 5, 40, 19, true}));

// A flat far map keeps the scene out of the way; just the band's pixels are examined. In a picture
// 300 wide the dots' centres lie at columns 100 and 200, one period apart and evenly about the
// middle column 150.
TEST(Guides, TwoDarkDotsAPeriodApartOnALightBand) {
  const auto pixels = rgba_of(300, 20, [](std::uint32_t, std::uint32_t) { return 0; });
  web::Request q;
  q.method = make_core::Method::classic;
  q.depth = rgba_input(pixels, 300, 20);
  q.period = 100;
  q.depth_levels = 10;
  q.guides = true;
  web::Result r;
  std::string error;
  ASSERT_TRUE(web::make(q, r, error)) << error;
  ASSERT_EQ(r.band, 18u);  // the dots are 100 / 16 = 6 pixels across
  // With 6 pixel dots the radius is 3, so the last check reads column 100 - 3 - 1 = 96, just off
  // the left dot. Row 9 is halfway down the 18 lines of the band.
  const std::uint32_t radius = make_core::guide_dot_size(100) / 2;
  const std::size_t middle = std::size_t{9} * 300;
  // The VGA colours: 15 is white, 0 black.
  EXPECT_EQ(r.picture.indices[0], 15);
  EXPECT_EQ(r.picture.indices[middle + 100], 0);
  EXPECT_EQ(r.picture.indices[middle + 200], 0);
  EXPECT_EQ(r.picture.indices[middle + 150], 15);
  EXPECT_EQ(r.picture.indices[middle + 100 - radius - 1], 15);
}

// A PCX index i and the grey 17 x i reach the same level round(i x D / 15) at any
// depth, and therefore the same picture.
TEST(Levels, PcxIndicesAndTheirGreysAgree) {
  engine::Surface picture(640, 480);
  std::vector<std::uint8_t> greys(640 * 480 * 4);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // Blocks of 40 x 60 pixels. The 640 columns hold 16 blocks side by side, so each line
      // already carries all 16 indices, and each band of 60 lines shifts them by one.
      const int i = ((x / 40) + (y / 60)) % 16;
      picture.put(x, y, i);
      std::uint8_t* p = greys.data() + (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 4;
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(17 * i);
      p[3] = 255;
    }
  }
  const auto file = engine::pcx::encode(picture, engine::pcx::picture_header(640, 480));
  // Depths of 1 and 7 make several indices share a level, 15 gives each its own and 40 leaves
  // levels unused; 40 is still below half the period of 100. At depth 7 index 8 gives 8 x 7 / 15 =
  // 3.73, level 4, and its grey 136 is the same share of 255.
  for (const int depth : {1, 7, 15, 40}) {
    web::Request q;
    q.method = make_core::Method::classic;
    q.period = 100;
    q.depth_levels = depth;
    q.depth = pcx_input(file);
    web::Result from_pcx, from_greys;
    std::string error;
    ASSERT_TRUE(web::make(q, from_pcx, error)) << error;
    // Only the depth input is swapped. Seed, period and depth carry over from the first request,
    // so a difference in the pictures can come only from how the two inputs are read.
    q.depth = rgba_input(greys, 640, 480);
    ASSERT_TRUE(web::make(q, from_greys, error)) << error;
    EXPECT_EQ(from_pcx.picture.indices, from_greys.picture.indices) << "depth " << depth;
  }
}

struct BadCase {
  const char* what;
  // The size claimed for the pixels, which need not agree with the number of bytes: 10 x 10 takes
  // 400 bytes, and the short buffer case hands over 399.
  std::uint32_t width, height;
  std::size_t bytes;      // RGBA bytes handed over
  int period, depth;
  std::uint32_t pattern_width;  // 0: no pattern
  const char* message;    // a part of the message
};

class Refused : public ::testing::TestWithParam<BadCase> {};

// Each case breaks one rule and expects a part of the message that names it, so the wording around
// that part may change freely.
TEST_P(Refused, WithAMessageAndNoResult) {
  const BadCase& c = GetParam();
  const std::vector<std::uint8_t> pixels(c.bytes, 128);
  const auto pattern = rgba_of(c.pattern_width, 4, [](std::uint32_t x, std::uint32_t) { return x; });
  web::Request q;
  q.method = make_core::Method::classic;
  q.depth = rgba_input(pixels, c.width, c.height);
  if (c.pattern_width != 0) q.pattern = rgba_input(pattern, c.pattern_width, 4);
  q.period = c.period;
  q.depth_levels = c.depth;
  web::Result r;
  // A stale width stands in for an earlier result. A refused make must clear it, so that a caller
  // can't go on showing the picture of the request before.
  r.picture.width = 99;
  std::string error;
  EXPECT_FALSE(web::make(q, r, error));
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
  EXPECT_EQ(r.picture.width, 0u);
  EXPECT_TRUE(r.picture.indices.empty());
}

// The case of 8192 x 4096 pixels hands over 16 bytes and still expects "too large", so the size
// limit must be checked before the buffer's length; that also spares the test a buffer of 128 MiB.
// The limits are strict: depth 20 is not below half of 40, and a pattern 39 wide misses a period
// of 40 by one.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Refused,
    ::testing::Values(BadCase{"no pixels", 0, 0, 0, 10, 2, 0, "has no pixels"},
                      BadCase{"short buffer", 10, 10, 399, 5, 1, 0, "incomplete"},
                      BadCase{"too wide", web::kMaxSide + 1, 1, (web::kMaxSide + 1) * 4, 10, 2, 0, "too large"},
                      BadCase{"too many pixels", 8192, 4096, 16, 10, 2, 0, "too large"},
                      BadCase{"period 0", 10, 10, 400, 0, 0, 0, "period must be"},
                      BadCase{"period too wide", 10, 10, 400, 11, 2, 0, "wider than the depth picture"},
                      BadCase{"depth half the period", 100, 1, 400, 40, 20, 0, "below half the period"},
                      BadCase{"negative depth", 100, 1, 400, 40, -1, 0, "at least 0"},
                      BadCase{"pattern too narrow", 100, 2, 800, 40, 5, 39, "narrower than the period"}));

// A plain TEST may share its name with the fixture class above, because the parameterised suite is
// registered with its prefix, as Inputs/Refused.
TEST(Refused, FilesThatAreNoUsablePcx) {
  const std::vector<std::uint8_t> text{'n', 'o', 't', ' ', 'p', 'c', 'x'};
  std::vector<std::uint8_t> two_planes = engine::pcx::encode(engine::Surface(640, 480), engine::pcx::picture_header(640, 480));
  // Byte 65 of a PCX header holds the number of colour planes. The rest of the file stays as
  // encoded, so the refusal must come from this field alone.
  two_planes[65] = 2;
  const std::vector<std::uint8_t>* files[] = {&text, &two_planes};
  for (const auto* file : files) {
    web::Request q;
    q.method = make_core::Method::classic;
    q.depth = pcx_input(*file);
    q.period = 100;
    q.depth_levels = 15;
    web::Result r;
    std::string error;
    EXPECT_FALSE(web::make(q, r, error));
    // The message has to say which of the two inputs was at fault, the depth picture rather than
    // the pattern.
    EXPECT_NE(error.find("depth picture"), std::string::npos) << error;
  }
}

TEST(Refused, APatternOfMoreColoursThanATableHolds) {
  const std::uint32_t w = 300, h = 300;
  std::vector<std::uint8_t> pattern(std::size_t{w} * h * 4);
  // The pixel number is spread over the three colour channels, so all 300 x 300 = 90000 pixels
  // differ, more than the 65536 colours that 16-bit indices can tell apart.
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
    pattern[4 * i] = static_cast<std::uint8_t>(i);
    pattern[4 * i + 1] = static_cast<std::uint8_t>(i >> 8);
    pattern[4 * i + 2] = static_cast<std::uint8_t>(i >> 16);
    pattern[4 * i + 3] = 255;
  }
  const auto depth = rgba_of(w, h, [](std::uint32_t, std::uint32_t) { return 0; });
  web::Request q;
  q.method = make_core::Method::classic;
  q.depth = rgba_input(depth, w, h);
  q.pattern = rgba_input(pattern, w, h);
  // The period equals the pattern's width, so all its columns come into use. A shorter one would
  // leave columns out: in RefusedForMoreThan16Colours a pattern 64 pixels wide contributes 20
  // colours at period 20.
  q.period = 300;
  q.depth_levels = 10;
  web::Result r;
  std::string error;
  EXPECT_FALSE(web::make(q, r, error));
  EXPECT_NE(error.find("65536 colours"), std::string::npos) << error;
}

TEST(PcxFile, HoldsTheResultAndItsColours) {
  // Tall enough for the PCX decoder, which takes pictures of 351 lines or more.
  const auto depth = rgba_of(101, 360, [](std::uint32_t x, std::uint32_t y) { return (x * y) & 255; });
  web::Request q;
  q.method = make_core::Method::classic;
  q.depth = rgba_input(depth, 101, 360);
  q.period = 30;
  q.depth_levels = 9;
  q.grey = true;
  q.guides = true;
  web::Result r;
  std::string error;
  ASSERT_TRUE(web::make(q, r, error)) << error;
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(web::encode_pcx(r, file, error)) << error;
  // The height is the result's own, 360 lines plus the guides band, so the band is compared after
  // decoding as well.
  engine::Surface back(101, static_cast<int>(r.picture.height));
  engine::pcx::Header header;
  ASSERT_EQ(engine::pcx::decode(file, back, header), engine::pcx::kHeaderUsable);
  // The PCX maxima are inclusive: a picture 101 pixels wide ends at column 100.
  EXPECT_EQ(header.xmax(), 100);
  EXPECT_EQ(header.ymax(), static_cast<int>(r.picture.height) - 1);
  for (std::uint32_t y = 0; y < r.picture.height; ++y) {
    for (std::uint32_t x = 0; x < 101; ++x) {
      ASSERT_EQ(back.get(static_cast<int>(x), static_cast<int>(y)), r.picture.indices[std::size_t{y} * 101 + x]);
    }
  }
  // The colour map holds triples of red, green and blue, so 3 x i is the red of entry i. The 16
  // greys are spread evenly from 0 to 17 x 15 = 255.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(header.colormap()[static_cast<std::size_t>(3 * i)], 17 * i);
}

TEST(PcxFile, RefusedForMoreThan16Colours) {
  const auto depth = rgba_of(64, 4, [](std::uint32_t, std::uint32_t) { return 0; });
  const auto pattern = rgba_of(64, 4, [](std::uint32_t x, std::uint32_t) { return x; });
  web::Request q;
  q.method = make_core::Method::classic;
  q.depth = rgba_input(depth, 64, 4);
  q.pattern = rgba_input(pattern, 64, 4);
  q.period = 20;
  q.depth_levels = 4;
  web::Result r;
  std::string error;
  ASSERT_TRUE(web::make(q, r, error)) << error;
  // Making the picture succeeds and only the PCX file is refused. The pattern's grey is its column
  // number, so columns 0 to 19 bring 20 colours, four more than the file can hold.
  EXPECT_EQ(r.picture.colours.size(), 20u);
  std::vector<std::uint8_t> file;
  EXPECT_FALSE(web::encode_pcx(r, file, error));
  EXPECT_NE(error.find("16 colours"), std::string::npos) << error;
}

// Odd lines are taken from the top down and even ones from the bottom up, one of each in turn. For
// 5 lines the odd ones are 1, 3 and the even ones 4, 2, 0; the odd ones run out first, which gives
// 1, 4, 3, 2, 0.
TEST(LineOrder, OddLinesDownEvenLinesUpEachOnce) {
  const auto order = web::line_order(480);
  ASSERT_EQ(order.size(), 480u);
  EXPECT_EQ(std::vector<std::int32_t>(order.begin(), order.begin() + 4), (std::vector<std::int32_t>{1, 478, 3, 476}));
  EXPECT_EQ(order.back(), 0);
  std::vector<int> seen(480, 0);
  for (const auto y : order) seen[static_cast<std::size_t>(y)]++;
  // The order has 480 entries; if 480 lines are counted exactly once, none is skipped and none is
  // repeated.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 480);
  EXPECT_EQ(web::line_order(5), (std::vector<std::int32_t>{1, 4, 3, 2, 0}));
  EXPECT_TRUE(web::line_order(0).empty());
}

}  // namespace

namespace {

// A PCX picture of any size is read at that size, and a random-dot result keeps
// its palette and header (with the result's geometry), as alz make does.
TEST(PcxAtItsOwnSize, KeepsItsSizePaletteAndHeader) {
  engine::Surface picture(100, 40);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 100; ++x) picture.put(x, y, x < 50 ? 0 : 15);
  }
  engine::pcx::Header header = engine::pcx::picture_header(100, 40);
  std::uint8_t map[engine::pcx::kColormapSize];
  // The largest value is 5 x 47 + 1 = 236, which still fits a byte, so all 48 entries differ and a
  // swapped channel or shifted colour would show.
  for (std::size_t i = 0; i < sizeof map; ++i) map[i] = static_cast<std::uint8_t>(5 * i + 1);
  header.set_colormap(map);
  header.bytes[12] = 0x2C;  // a field the output keeps: the horizontal resolution
  const auto file = engine::pcx::encode(picture, header);
  web::Request q;
  q.method = make_core::Method::classic;
  q.depth = pcx_input(file);
  q.period = 40;
  q.depth_levels = 15;
  web::Result r;
  std::string error;
  ASSERT_TRUE(web::make(q, r, error)) << error;
  EXPECT_EQ(r.picture.width, 100u);
  EXPECT_EQ(r.picture.height, 40u);
  ASSERT_EQ(r.picture.colours.size(), 16u);
  // Entry 15 starts at byte 45 of the map, so its blue is byte 47, the last one.
  EXPECT_EQ(r.picture.colours[15].b, map[47]);
  // Far on the left, near (level 15) on the right: periods 40 and 25.
  for (std::uint32_t y = 0; y < 40; ++y) {
    // The first pixel with a far partner is 40, and the far half ends at 49. On the near side the
    // check starts at 50 + 1 + 25 = 76: the pixel at the step is left out, as in the AnySize test.
    for (std::uint32_t x = 40; x < 50; ++x) ASSERT_EQ(r.picture.indices[y * 100 + x], r.picture.indices[y * 100 + x - 40]);
    for (std::uint32_t x = 76; x < 100; ++x) ASSERT_EQ(r.picture.indices[y * 100 + x], r.picture.indices[y * 100 + x - 25]);
  }
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(web::encode_pcx(r, out, error)) << error;
  // The checks below read fixed header positions, and copy_n takes the full header, so the length
  // has to be asserted first.
  ASSERT_GE(out.size(), engine::pcx::kHeaderSize);
  EXPECT_EQ(out[12], 0x2C);
  // The colour map of a PCX header starts at byte 16 and must come back unchanged, although the
  // geometry fields are written anew.
  EXPECT_TRUE(std::equal(map, map + sizeof map, out.begin() + 16));
  engine::pcx::Header written;
  std::copy_n(out.begin(), engine::pcx::kHeaderSize, written.bytes.begin());
  EXPECT_EQ(written.xmax(), 99);
  EXPECT_EQ(written.ymax(), 39);
}

}  // namespace

namespace {

// A mask as the page's canvas gives it: RGBA, the coverage in every colour channel.
std::vector<std::uint8_t> mask_rgba(const std::vector<std::uint8_t>& coverage) {
  std::vector<std::uint8_t> out(coverage.size() * 4);
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = coverage[i];
    out[4 * i + 3] = 255;
  }
  return out;
}

// A bar 9 pixels thick across a 40 x 21 frame, with a soft edge above and below.
text_depth::GlyphBitmap bar_mask() {
  text_depth::GlyphBitmap mask;
  mask.width = 40;
  mask.height = 21;
  mask.coverage.assign(std::size_t{40} * 21, 0);
  // Rows 6 to 14 are full and rows 5 and 15 half covered, which puts the bar's middle on row 10.
  // The test reads its highest point there.
  for (std::uint32_t y = 5; y <= 15; ++y) {
    for (std::uint32_t x = 4; x < 36; ++x) mask.coverage[y * 40 + x] = (y == 5 || y == 15) ? 160 : 255;
  }
  return mask;
}

// Pairs the page's profile with the shaping's own. They are separate enumerations, so a new
// profile needs its match written here by hand.
struct ProfileCase {
  web::TextProfile page;
  text_depth::Profile shaping;
  double radius;  // 0: the shaping's own
};

class TextDepth : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(TextDepth, GivesTheShapingOfTheMaskAsGreys) {
  const ProfileCase& c = GetParam();
  const text_depth::GlyphBitmap mask = bar_mask();
  std::vector<std::uint8_t> out;
  std::string error;
  // The page's function and the shaping get the same mask and the same optional radius; a radius
  // of 0 is passed on as no value at all, not as a radius of zero.
  ASSERT_TRUE(web::text_depth(mask_rgba(mask.coverage), mask.width, mask.height, c.page,
                              c.radius > 0 ? std::optional<double>(c.radius) : std::nullopt, out, error))
      << error;
  const auto expected =
      text_depth::shape(mask, c.shaping, c.radius > 0 ? std::optional<double>(c.radius) : std::nullopt);
  ASSERT_EQ(out.size(), expected.size() * 4);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The shaping works in 16 bits and the page in 8. Since 65535 / 255 = 257, dividing by 257
    // maps full height to 255, and 32768 to 127.502, rounded to 128.
    const int grey = static_cast<int>(std::lround(expected[i] / 257.0));
    ASSERT_EQ(out[4 * i], grey) << "pixel " << i;
    ASSERT_EQ(out[4 * i + 1], grey);
    ASSERT_EQ(out[4 * i + 2], grey);
    ASSERT_EQ(out[4 * i + 3], 255);
  }
  // Outside the bar is the far plane; its middle line stands highest.
  EXPECT_EQ(out[0], 0);
  const std::size_t middle = (10 * 40 + 20) * 4;
  EXPECT_EQ(out[middle], 255);
  // Row 6 is the first full row inside the soft edge. The flat profile has no slope there, so only
  // the others must be lower than on row 10.
  if (c.page != web::TextProfile::flat) {
    EXPECT_LT(out[(6 * 40 + 20) * 4], out[middle]);
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, TextDepth,
                         ::testing::Values(ProfileCase{web::TextProfile::flat, text_depth::Profile::flat, 0},
                                           ProfileCase{web::TextProfile::round, text_depth::Profile::round, 0},
                                           ProfileCase{web::TextProfile::chamfer, text_depth::Profile::chamfer, 0},
                                           ProfileCase{web::TextProfile::round, text_depth::Profile::round, 2.5}));

TEST(TextDepth, RefusesMasksWithoutInkOrPixels) {
  std::vector<std::uint8_t> out;
  std::string error;
  // An 8 x 8 mask whose coverage of 100 is too faint to count as ink. The three later calls reuse
  // it and still expect their own messages, so size, buffer length and radius must be checked
  // before the ink. For 9 x 8 pixels the 256 bytes fall short of 288.
  const std::vector<std::uint8_t> faint = mask_rgba(std::vector<std::uint8_t>(64, 100));
  EXPECT_FALSE(web::text_depth(faint, 8, 8, web::TextProfile::round, std::nullopt, out, error));
  EXPECT_NE(error.find("nothing to draw"), std::string::npos) << error;
  EXPECT_FALSE(web::text_depth(faint, 0, 8, web::TextProfile::round, std::nullopt, out, error));
  EXPECT_NE(error.find("no pixels"), std::string::npos) << error;
  EXPECT_FALSE(web::text_depth(faint, 9, 8, web::TextProfile::round, std::nullopt, out, error));
  EXPECT_NE(error.find("incomplete"), std::string::npos) << error;
  EXPECT_FALSE(web::text_depth(faint, 8, 8, web::TextProfile::round, -1.0, out, error));
  EXPECT_NE(error.find("radius"), std::string::npos) << error;
}

// The page's aids against `alz view` on the PCX file of the same stereogram, read
// with the settings it was made with.
struct AidCase {
  // Used as the test's parameter name, where GoogleTest takes letters, digits and underscores, and
  // as part of the scratch folder's name.
  const char* name;
  web::Aid aid;
  const char* flag;
  bool cross_eyed;
  const char* pattern;  // nullptr: random dots
};

class Aids : public ::testing::TestWithParam<AidCase> {};

using alz_test::Ran;

// `alz view` with `words`, run by the program's own command line.
Ran alz_view(std::vector<std::string> words) {
  words.insert(words.begin(), "view");
  return alz_test::run_in_process(std::move(words));
}

// A binary PPM's RGB pixels, with its size.
bool parse_ppm(const std::string& bytes, std::uint32_t& width, std::uint32_t& height, std::string& rgb) {
  std::size_t at = 0;
  std::vector<std::string> words;
  // Collects the four header words: magic, width, height and largest value. Whitespace and comment
  // lines between them are skipped, and the loop also ends if the data runs out.
  while (words.size() < 4 && at < bytes.size()) {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    if (at < bytes.size() && bytes[at] == '#') {  // a header comment, such as the Software text
      // A comment without a line end makes find return npos; the minimum then moves to the end of
      // the data, which ends the loop.
      at = std::min(bytes.find('\n', at), bytes.size());
      continue;
    }
    std::string word;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) word += bytes[at++];
    words.push_back(word);
  }
  if (words.size() != 4 || words[0] != "P6" || words[3] != "255") return false;
  width = static_cast<std::uint32_t>(std::stoul(words[1]));
  height = static_cast<std::uint32_t>(std::stoul(words[2]));
  // Exactly one whitespace byte separates the header from the pixels. Skipping more would be
  // wrong, because a pixel byte may itself have the value of a space or a line feed.
  rgb = bytes.substr(at + 1);
  return rgb.size() == std::size_t{width} * height * 3;
}

// That alz view of the PCX stereogram `file`, with `options` and PPM out, shows the
// page's picture pixel for pixel. `name` names the scratch folder.
void expect_view_shows(const web::Shown& shown, const std::vector<std::uint8_t>& file, const std::string& name,
                       const std::vector<std::string>& options) {
  // The process id keeps test processes that run at the same time out of each other's folders.
  const auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto stereo = dir / "stereo.pcx";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the command opens the file.
  std::ofstream(stereo, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
  std::vector<std::string> words = {stereo.string(), "-o", "-", "--format", "ppm"};
  words.insert(words.end(), options.begin(), options.end());
  const Ran outcome = alz_view(words);
  // Removed before the first assertion: a failed ASSERT returns at once and would leave the folder
  // behind.
  std::filesystem::remove_all(dir);
  // ASSERT in a helper leaves the helper, not the test that called it. Both callers end with this
  // call, so nothing runs on after a failure.
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::uint32_t w = 0, h = 0;
  std::string rgb;
  ASSERT_TRUE(parse_ppm(outcome.out, w, h, rgb));
  ASSERT_EQ(shown.width, w);
  ASSERT_EQ(shown.height, h);
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
    for (int k = 0; k < 3; ++k) {
      // The page's picture has four bytes a pixel and the PPM three, and alpha is not compared.
      // The cast matters where char is signed: a byte of 200 would otherwise compare as -56.
      ASSERT_EQ(shown.rgba[4 * i + k], static_cast<std::uint8_t>(rgb[3 * i + k]))
          << "pixel (" << i % w << ", " << i / w << ")";
    }
  }
}

// Takes one stereogram down two paths: reveal_result and aid in the page's code, and encode_pcx
// followed by the command line. The aid and its flag come from the same case and must name the
// same picture.
TEST_P(Aids, EqualAlzViewsPicture) {
  const AidCase& c = GetParam();
  const auto depth = read_bytes(source("samples/sphere.pcx"));
  const auto pattern = c.pattern ? read_bytes(source(std::string("samples/") + c.pattern)) : std::vector<std::uint8_t>{};
  web::Request q;
  q.method = make_core::Method::classic;
  q.depth = pcx_input(depth);
  if (c.pattern) q.pattern = pcx_input(pattern);
  q.period = 100;
  q.depth_levels = 18;
  q.cross_eyed = c.cross_eyed;
  web::Result result;
  std::string error;
  ASSERT_TRUE(web::make(q, result, error)) << error;
  web::Revealed revealed;
  ASSERT_TRUE(web::reveal_result(result, revealed, error)) << error;
  web::Shown shown;
  ASSERT_TRUE(web::aid(revealed, c.aid, shown, error)) << error;

  std::vector<std::uint8_t> file;
  ASSERT_TRUE(web::encode_pcx(result, file, error)) << error;
  // These repeat the period and depth set on the request above. If one changes, the other must
  // follow, or the command reads the stereogram with the wrong settings.
  std::vector<std::string> options = {c.flag, "--period", "100", "--depth", "18"};
  if (c.cross_eyed) options.push_back("--made-cross-eyed");
  expect_view_shows(shown, file, std::string("web-aids-") + c.name, options);
}

INSTANTIATE_TEST_SUITE_P(
    Sphere, Aids,
    ::testing::Values(AidCase{"anaglyph", web::Aid::anaglyph, "--anaglyph", false, nullptr},
                      AidCase{"anaglyph_crossed_pattern", web::Aid::anaglyph, "--anaglyph", true, "pattern.pcx"},
                      AidCase{"relief", web::Aid::relief, "--relief", false, nullptr},
                      AidCase{"relief_crossed", web::Aid::relief, "--relief", true, nullptr}),
    [](const ::testing::TestParamInfo<AidCase>& info) { return std::string(info.param.name); });

TEST(Aids, TheGuidesBandIsLeftOutAndTheEyesViewsDiffer) {
  const auto depth = read_bytes(source("samples/pyramid.pcx"));
  web::Request q;
  q.method = make_core::Method::classic;
  q.depth = pcx_input(depth);
  q.period = 90;
  q.depth_levels = 15;
  q.guides = true;
  web::Result result;
  std::string error;
  ASSERT_TRUE(web::make(q, result, error)) << error;
  // Without a band the height checks below would hold trivially, so its presence is asserted
  // first.
  ASSERT_GT(result.band, 0u);
  web::Revealed revealed;
  ASSERT_TRUE(web::reveal_result(result, revealed, error)) << error;
  EXPECT_EQ(revealed.height, static_cast<int>(result.picture.height - result.band));
  web::Shown left, right, pair;
  ASSERT_TRUE(web::aid(revealed, web::Aid::left_eye, left, error)) << error;
  ASSERT_TRUE(web::aid(revealed, web::Aid::right_eye, right, error)) << error;
  ASSERT_TRUE(web::aid(revealed, web::Aid::side_by_side, pair, error)) << error;
  EXPECT_EQ(left.width, result.picture.width);
  EXPECT_EQ(left.height, result.picture.height - result.band);
  EXPECT_NE(left.rgba, right.rgba);
  // Parallel eyes: the left eye's view on the left.
  ASSERT_EQ(pair.width, 2 * left.width);
  // Compares a sample of the rows, one in 37. Row y starts at 4 x y x width bytes in each picture,
  // and the pair's width is twice the single view's, so the two offsets differ.
  for (std::uint32_t y = 0; y < left.height; y += 37) {
    const auto row = pair.rgba.begin() + std::ptrdiff_t{4} * y * pair.width;
    EXPECT_TRUE(std::equal(row, row + std::ptrdiff_t{4} * left.width, left.rgba.begin() + std::ptrdiff_t{4} * y * left.width));
  }
}

TEST(Aids, RefusedWithoutAStereogram) {
  web::Revealed revealed;
  std::string error;
  // An empty result is refused, and the Revealed it leaves behind must be refused by aid in turn.
  EXPECT_FALSE(web::reveal_result(web::Result{}, revealed, error));
  EXPECT_NE(error.find("no stereogram"), std::string::npos) << error;
  web::Shown shown;
  EXPECT_FALSE(web::aid(revealed, web::Aid::anaglyph, shown, error));
}

// ----- the linked method, the page's default ------------------------------------

web::Result made_or_fail(const web::Request& q) {
  web::Result r;
  std::string error;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
  // function that returns one. After a failure the test is marked failed but goes on with whatever
  // make left in the result.
  EXPECT_TRUE(web::make(q, r, error)) << error;
  return r;
}

TEST(Linked, IsTheDefaultAndWritesItsParameters) {
  const auto depth = read_bytes(source("samples/sphere.pcx"));
  web::Request q;
  EXPECT_EQ(q.method, make_core::kDefaultMethod);
  // Compares the core's default with the method itself; the line above alone would still pass if
  // the page and the core changed together.
  EXPECT_EQ(q.method, make_core::Method::linked);
  q.depth = pcx_input(depth);
  const web::Result r = made_or_fail(q);
  EXPECT_EQ(r.method, make_core::Method::linked);
  // Neither period nor depth is set, so this pins the defaults. An eye distance of 250 pixels and
  // a mu of 1/3 are what period 125 and depth 25 stand for in the LinkedUnits cases. The
  // cross-eyed word appears only when it is set.
  EXPECT_EQ(web::parameters_text(r), "method=linked eye-px=250 mu=0.3333333333333333 oversample=1 seed=1");
  q.cross_eyed = true;
  EXPECT_EQ(web::parameters_text(made_or_fail(q)),
            "method=linked eye-px=250 mu=0.3333333333333333 oversample=1 seed=1 cross-eyed=1");
}

// The page's period and depth are the classic units of the make core: the picture of
// the geometry they stand for, as the core makes it from dpi and depth of field.
struct UnitsCase {
  int period, depth;
  // The same geometry as period and depth give. The eye distance, 2.5 x dpi, is twice the period,
  // and the depth of field is 2 x depth / (period + depth): for 125 and 50 that is 100 / 175 = 200
  // / 350.
  double dpi, depth_of_field;  // eyes of 2.5 inches
  bool cross_eyed;
};

class LinkedUnits : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(LinkedUnits, GiveTheCoresPictureOfTheSameGeometry) {
  const UnitsCase& c = GetParam();
  const auto depth = read_bytes(source("samples/sphere.pcx"));
  web::Request q;
  q.depth = pcx_input(depth);
  q.period = c.period;
  q.depth_levels = c.depth;
  q.cross_eyed = c.cross_eyed;
  q.seed = 5;
  const web::Result r = made_or_fail(q);

  make_core::LinkedChoice choice;
  choice.dpi = c.dpi;
  choice.depth_of_field = c.depth_of_field;
  // The same seed as in the page's request; the random dots could not agree otherwise.
  choice.seed = 5;
  choice.cross_eyed = c.cross_eyed;
  const auto settled = make_core::settle(choice);
  // Settling gives either settings or something else in their place, so the kind is asserted
  // before std::get takes the settings out.
  ASSERT_TRUE(std::holds_alternative<make_core::LinkedSettings>(settled));
  const auto pcx = std::get<make_core::PcxPicture>(make_core::decode_pcx(depth));
  auto expected = make_core::make_linked_stereogram(make_core::depth_of(pcx, linked::kNearest), nullptr,
                                                    std::get<make_core::LinkedSettings>(settled));
  ASSERT_TRUE(expected.ok()) << expected.reason();
  EXPECT_EQ(r.picture.indices, expected.value().indices);
  EXPECT_EQ(r.picture.colours, expected.value().colours);
}

INSTANTIATE_TEST_SUITE_P(Geometries, LinkedUnits,
                         ::testing::Values(UnitsCase{125, 25, 100, 1.0 / 3.0, false},
                                           UnitsCase{100, 20, 80, 1.0 / 3.0, false},
                                           UnitsCase{100, 20, 80, 1.0 / 3.0, true},
                                           UnitsCase{125, 50, 100, 200.0 / 350.0, false}));

TEST(Linked, CrossEyedIsThePlainPictureOfTheDepthTurnedFrontToBack) {
  const auto far_left = rgba_of(300, 40, [](std::uint32_t x, std::uint32_t) { return x * 255 / 299; });
  // Subtracting the same rounded quotient makes the two greys add up to exactly 255 at each pixel.
  // Computing (299 - x) * 255 / 299 would round differently: at x = 1 it gives 254, not 255.
  const auto near_left = rgba_of(300, 40, [](std::uint32_t x, std::uint32_t) { return 255 - x * 255 / 299; });
  web::Request q;
  q.depth = rgba_input(far_left, 300, 40);
  q.period = 60;
  q.depth_levels = 12;
  const web::Result plain = made_or_fail(q);
  q.cross_eyed = true;
  const web::Result crossed = made_or_fail(q);
  // Guards the comparison below: if cross_eyed had no effect, the turned depth would have nothing
  // to prove.
  EXPECT_NE(crossed.picture.indices, plain.picture.indices);
  q.cross_eyed = false;
  q.depth = rgba_input(near_left, 300, 40);
  EXPECT_EQ(crossed.picture.indices, made_or_fail(q).picture.indices);
}

struct LinkedBad {
  int period, depth;
  const char* message;
};

class LinkedRefused : public ::testing::TestWithParam<LinkedBad> {};

TEST_P(LinkedRefused, WithTheRangeInTheMessage) {
  const LinkedBad& c = GetParam();
  const auto pixels = rgba_of(200, 4, [](std::uint32_t, std::uint32_t) { return 0; });
  web::Request q;
  q.depth = rgba_input(pixels, 200, 4);
  q.period = c.period;
  q.depth_levels = c.depth;
  web::Result r;
  std::string error;
  EXPECT_FALSE(web::make(q, r, error));
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
  EXPECT_TRUE(r.picture.indices.empty());
}

// The linked method's range differs from the classic one: depth must be at least 1 and may go up
// to just below the period, where the classic method takes 0 but stops below half the period.
// Period 201 is one pixel wider than the depth picture.
INSTANTIATE_TEST_SUITE_P(
    Settings, LinkedRefused,
    ::testing::Values(LinkedBad{0, 5, "period must be"}, LinkedBad{50, 0, "at least 1 and below the period"},
                      LinkedBad{50, 50, "below 50 for a period of 50"}, LinkedBad{50, -3, "at least 1"},
                      LinkedBad{201, 20, "wider than the depth picture"}));

// Pink noise for either method: a tile from the seed, 64 colours or 16 greys, at
// least as wide as the period; a PCX file holds only the greys.
TEST(Pink, NoiseFromTheSeedForEitherMethod) {
  const auto pixels = rgba_of(400, 60, [](std::uint32_t x, std::uint32_t y) { return (x / 50 + y / 20) % 2 ? 200 : 0; });
  for (const auto method : {make_core::Method::classic, make_core::Method::linked}) {
    web::Request q;
    q.method = method;
    q.depth = rgba_input(pixels, 400, 60);
    q.period = 150;
    q.depth_levels = 20;
    q.seed = 3;
    // Made before pink is switched on, with the same seed, so the two pictures differ by the kind
    // of noise alone.
    const web::Result dots = made_or_fail(q);
    q.pink = true;
    const web::Result pink = made_or_fail(q);
    EXPECT_EQ(pink.picture.colours.size(), 64u);
    EXPECT_NE(pink.picture.indices, dots.picture.indices);
    // The same request made twice must give the same picture; only then does the different picture
    // for seed 4 below show that the seed matters.
    EXPECT_EQ(made_or_fail(q).picture.indices, pink.picture.indices);
    q.seed = 4;
    EXPECT_NE(made_or_fail(q).picture.indices, pink.picture.indices);
    std::vector<std::uint8_t> file;
    std::string error;
    EXPECT_FALSE(web::encode_pcx(pink, file, error));
    EXPECT_NE(error.find("16 colours at most"), std::string::npos) << error;
    // The request is otherwise kept as it was; 16 greys are just what a PCX file holds, so the
    // encoding refused above now succeeds.
    q.grey = true;
    const web::Result grey = made_or_fail(q);
    EXPECT_EQ(grey.picture.colours.size(), 16u);
    EXPECT_TRUE(web::encode_pcx(grey, file, error)) << error;
  }
  // Tile widths here are powers of two no narrower than the period: 1 still gets 128, 150 goes up
  // to 256, and 4096 already fits.
  EXPECT_EQ(web::pink_width(1), 128u);
  EXPECT_EQ(web::pink_width(150), 256u);
  EXPECT_EQ(web::pink_width(4096), 4096u);
}

// The aids of a linked picture, the page's default, against `alz view` on its PCX
// file read by the linked method with the same geometry (period 100 and depth 20 are
// 80 dpi and the default depth of field).
class LinkedAids : public ::testing::TestWithParam<AidCase> {};

TEST_P(LinkedAids, EqualAlzViewsPicture) {
  const AidCase& c = GetParam();
  const auto depth = read_bytes(source("samples/sphere.pcx"));
  web::Request q;
  q.depth = pcx_input(depth);
  q.period = 100;
  q.depth_levels = 20;
  web::Result result = made_or_fail(q);
  web::Revealed revealed;
  std::string error;
  ASSERT_TRUE(web::reveal_result(result, revealed, error)) << error;
  web::Shown shown;
  ASSERT_TRUE(web::aid(revealed, c.aid, shown, error)) << error;

  std::vector<std::uint8_t> file;
  ASSERT_TRUE(web::encode_pcx(result, file, error)) << error;
  // 80 dpi with eyes 2.5 inches apart makes 200 pixels, twice the period of 100, and 2 x 20 / (100
  // + 20) = 1/3 is the depth of field, so the dpi is the only number the command needs.
  expect_view_shows(shown, file, std::string("web-linked-aids-") + c.name, {c.flag, "--method", "linked", "--dpi", "80"});
}

INSTANTIATE_TEST_SUITE_P(
    Sphere, LinkedAids,
    ::testing::Values(AidCase{"anaglyph", web::Aid::anaglyph, "--anaglyph", false, nullptr},
                      AidCase{"relief", web::Aid::relief, "--relief", false, nullptr}),
    [](const ::testing::TestParamInfo<AidCase>& info) { return std::string(info.param.name); });

// A cross-eyed linked picture read back: the sphere still stands out of the far
// plane, and the pair is shown right view first, for crossed eyes.
TEST(LinkedAids, CrossEyedShowsTheSceneNotItsTurn) {
  const auto depth = read_bytes(source("samples/sphere.pcx"));
  for (const bool cross_eyed : {false, true}) {
    web::Request q;
    q.depth = pcx_input(depth);
    q.cross_eyed = cross_eyed;
    const web::Result result = made_or_fail(q);
    web::Revealed revealed;
    std::string error;
    ASSERT_TRUE(web::reveal_result(result, revealed, error)) << error;
    // The level lambda below uses 640 as the row length, so the width is asserted before it is
    // used.
    ASSERT_EQ(revealed.width, 640);
    const auto level = [&](int x, int y) { return revealed.levels[static_cast<std::size_t>(y) * 640 + x]; };
    // The sphere's middle against the far plane beside it.
    EXPECT_NE(level(320, 240), reveal::kUnknown) << cross_eyed;
    // Read back as its turn, front to back, the sphere would lie below the plane and fail here.
    // The check for an unknown level comes first because kUnknown is a marker and its size says
    // nothing about depth.
    EXPECT_GT(level(320, 240), level(160, 240) + 5) << cross_eyed;
    web::Shown left, right, pair;
    ASSERT_TRUE(web::aid(revealed, web::Aid::left_eye, left, error)) << error;
    ASSERT_TRUE(web::aid(revealed, web::Aid::right_eye, right, error)) << error;
    ASSERT_TRUE(web::aid(revealed, web::Aid::side_by_side, pair, error)) << error;
    // The view expected on the left half of the pair. Row 240 stands for the picture, compared
    // over one view's width.
    const auto& first = cross_eyed ? right : left;
    const auto row = pair.rgba.begin() + std::ptrdiff_t{4} * 240 * pair.width;
    EXPECT_TRUE(std::equal(row, row + std::ptrdiff_t{4} * first.width, first.rgba.begin() + std::ptrdiff_t{4} * 240 * first.width));
  }
}

// The page writes the linked parameters text without floating-point to_chars: its
// numbers must be to_chars's own, over the values a picture has and far past them.
TEST(LinkedText, WritesNumbersAsToCharsDoes) {
  // Includes values about the change of notation: to_chars takes the shorter of the plain and the
  // exponent form, and the plain one on a tie, so 100000 becomes 1e+05 while 0.001 stays as it is.
  // The smallest subnormal and the largest finite double are here too.
  std::vector<double> values = {0.0, 1.0, 250.0, 200.0, 92.5, 100000.0, 99999.99, 0.5, 1.0 / 3.0, 0.25,
                                200.0 / 350.0, 1e-5, 0.0001, 0.001, 0.999999, 68.0 / 284.0, 1e-300, 5e-324,
                                1.7976931348623157e308, 1e21, 1e22, 123456789012345680.0, 0.1, 0.3, -2.5, -1e-7};
  std::uint64_t state = 12345;
  for (int i = 0; i < 2000; ++i) {
    // A linear congruential generator that wraps modulo 2^64, from a fixed start, so each run
    // tests the same numbers.
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The shift leaves 53 bits and the divisor is 2^53, so the quotient is exact and lies from 0
    // to just below 1.
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
    values.push_back(unit);
    values.push_back(1 + unit * 99999);
    // Scales by powers of two from -100 to 99, which reaches far into the range where the exponent
    // form is the shorter one.
    values.push_back(std::ldexp(unit, static_cast<int>(state % 200) - 100));
  }
  for (const double v : values) {
    std::array<char, 64> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), v);
    ASSERT_EQ(error, std::errc());
    ASSERT_EQ(web::shortest_number(v), std::string(text.data(), end)) << v;
  }
  // The seed is the largest 32-bit unsigned value, so writing it through a signed type would show.
  const make_core::LinkedParameters p{200.0, 80.0 / 240.0, 3, 4294967295u};
  EXPECT_EQ(web::linked_parameters_text(p), make_core::parameters_text(p));
}

}  // namespace
