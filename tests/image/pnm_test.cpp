// The PNM reader and writers: every kind of header, plain and raw samples, maxval
// scaling, and the errors of bad headers and short data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/pnm_reader.h"
#include "image/pnm_writer.h"

namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;
using image::Rgb;

// Copies every char, zero bytes included, because the length comes from the string and not from a
// terminator. Test files holding \x00 must therefore be built with the s suffix or with an
// explicit length. A plain literal converted to std::string would stop at its first zero byte.
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One picture file together with everything the depth reader must report about it. The name
// becomes part of the gtest test name, so it may hold only letters and digits and must differ from
// the other names of its suite.
struct PnmCase {
  const char* name;
  std::string file;
  std::uint32_t width, height;
  // Row by row, scaled from 0..maxval to 0..65535 and rounded to nearest. With maxval 1000, a
  // sample of 500 gives 32767.5 and so 32768.
  std::vector<std::uint16_t> depth;
  std::uint32_t maxval;
  // The number of bits needed to hold maxval, not the storage size of a sample. A maxval of 300
  // gives 9 although each raw sample takes two bytes, and 1000 gives 10.
  std::uint32_t bits;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of PnmCase.
// Without it a failing case would be shown as a dump of the struct's raw bytes.
void PrintTo(const PnmCase& c, std::ostream* os) { *os << c.name; }

class PnmDepthTest : public testing::TestWithParam<PnmCase> {};

// Runs once for each PnmCase. The first check is an ASSERT because the lines after it look into
// the map, which exists only when reading succeeded.
TEST_P(PnmDepthTest, ReadsTheDepth) {
  const PnmCase& c = GetParam();
  const auto map = image::read_pnm_depth(bytes_of(c.file));
  ASSERT_TRUE(map.ok()) << map.error().reason;
  EXPECT_EQ(map->width, c.width);
  EXPECT_EQ(map->height, c.height);
  EXPECT_EQ(map->values, c.depth);
  EXPECT_EQ(map->input_maxval, c.maxval);
  EXPECT_EQ(map->input_bits, c.bits);
  // Several cases do carry comments, such as "#comment" and "#made-by-hand". They have no blank
  // after their first word, so they must not turn up as text entries.
  EXPECT_TRUE(map->metadata.text.empty());
}

// Stops before DEPTH, so each case adds its own depth, maxval and tuple type. The size is fixed at
// 2 x 1, and the raster that follows needs 2 * DEPTH samples. Being a std::string, it can be
// joined to literals with +.
const std::string kPam = "P7\nWIDTH 2\nHEIGHT 1\n";

INSTANTIATE_TEST_SUITE_P(
    Kinds, PnmDepthTest,
    testing::Values(
        PnmCase{"PlainPbmWhiteNearest", "P1\n#comment\n3 2\n0 1 0\n1 1 0\n", 3, 2,
                {65535, 0, 65535, 0, 0, 65535}, 1, 1},
        PnmCase{"PlainPbmDigitsTogether", "P1 3 1 010", 3, 1, {65535, 0, 65535}, 1, 1},
        PnmCase{"RawPbmRowsPadded", std::string("P4\n10 2\n") + "\x80\x40\x7F\xFF"s, 10, 2,
                {0, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 0,
                 65535, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1},
        PnmCase{"PlainPgmMaxval1000", "P2 3 1 1000 0 500 1000", 3, 1, {0, 32768, 65535}, 1000, 10},
        PnmCase{"PlainPgmCommentsBetweenNumbers", "P2#x\n2 #y\n1\n#z\n3\n3\n1", 2, 1, {65535, 21845}, 3, 2},
        PnmCase{"RawPgm8", std::string("P5\n3 1\n255\n") + "\x00\x80\xFF"s, 3, 1, {0, 32896, 65535}, 255, 8},
        PnmCase{"RawPgm16KeepsEveryBit", std::string("P5 2 1 65535\n") + "\x30\x39\xFF\xFE"s, 2, 1, {12345, 65534},
                65535, 16},
        PnmCase{"RawPgmMaxval300TwoBytes", std::string("P5 2 1 300\n") + "\x01\x2C\x00\x96"s, 2, 1, {65535, 32768},
                300, 9},
        PnmCase{"PlainPpmLuma", "P3 2 1 255 255 0 0 10 20 30", 2, 1, {19595, 4665}, 255, 8},
        PnmCase{"RawPpm", std::string("P6 2 1 255\n") + "\x80\x80\x80\x00\xFF\x00"s, 2, 1, {32896, 38469}, 255, 8},
        PnmCase{"RawPpm16", std::string("P6 1 1 65535\n") + "\x03\xE8\x07\xD0\x0B\xB8"s, 1, 1, {1815}, 65535, 16},
        PnmCase{"PamGrayscale", kPam + "DEPTH 1\nMAXVAL 15\nTUPLTYPE GRAYSCALE\nENDHDR\n" + "\x0F\x07"s, 2, 1,
                {65535, 30583}, 15, 4},
        PnmCase{"PamGrayscaleAlpha", kPam + "DEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n" + "\xFF\x80\x64\x33"s,
                2, 1, {32896, 5140}, 255, 8},
        PnmCase{"PamRgb", kPam + "#made-by-hand\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + "\xFF\x00\x00\x01\x01\x01"s,
                2, 1, {19595, 257}, 255, 8},
        PnmCase{"PamRgbAlpha16",
                kPam + "DEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
                    std::string("\x03\xE8\x07\xD0\x0B\xB8\x80\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00", 16),
                2, 1, {908, 0}, 65535, 16},
        PnmCase{"PamBlackAndWhiteOneIsWhite",
                kPam + "DEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n" + std::string("\x01\x00", 2), 2, 1,
                {65535, 0}, 1, 1},
        PnmCase{"PamWithoutTupleTypeByDepth", kPam + "DEPTH 3\nMAXVAL 255\nENDHDR\n" + "\x00\xFF\x00\x00\x00\xFF"s, 2, 1,
                {38469, 7471}, 255, 8},
        PnmCase{"PamUnknownTupleTypeByDepth",
                kPam + "DEPTH 2\nMAXVAL 255\nTUPLTYPE GREY\nTUPLTYPE AND ALPHA\nENDHDR\n" + "\xFF\xFF\xFF\x00"s, 2,
                1, {65535, 0}, 255, 8},
        PnmCase{"PamCrLfLines", "P7\r\nWIDTH 1\r\nHEIGHT 1\r\nDEPTH 1\r\nMAXVAL 255\r\nENDHDR\r\n\x80"s, 1, 1,
                {32896}, 255, 8},
        PnmCase{"OnlyTheFirstPictureOfAStream", "P2 1 1 3 3\nP2 1 1 3 0\n", 1, 1, {65535}, 3, 2}),
    [](const auto& info) { return std::string(info.param.name); });


// A file that both PNM readers must refuse, with the kind of problem and the full message.
struct BadCase {
  const char* name;
  std::string file;
  image::Problem problem;
  // Compared as a whole, so a change to the wording of a reader's message, or to the numbers it
  // quotes, has to be made here too.
  std::string reason;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// A fixture of its own, since a parameterised fixture is bound to one parameter type and this
// suite runs over BadCase.
class PnmErrorTest : public testing::TestWithParam<BadCase> {};

// Gives the same bytes to the depth and the colour reader, so both must fail with the same words.
// The ASSERTs come before error() is used, which has a meaning only after a failure.
TEST_P(PnmErrorTest, RefusesWithAReason) {
  const BadCase& c = GetParam();
  const auto map = image::read_pnm_depth(bytes_of(c.file));
  ASSERT_FALSE(map.ok());
  EXPECT_EQ(map.error().problem, c.problem);
  EXPECT_EQ(map.error().reason, c.reason);
  const auto picture = image::read_pnm_colour(bytes_of(c.file));
  ASSERT_FALSE(picture.ok());
  EXPECT_EQ(picture.error().reason, c.reason);
}

using image::Problem;

// Each file should break one rule, so that the expected message is the only fitting one. The PAM
// files with a wrong type or depth carry their full rasters (2 pixels of depth 3 are the 6 bytes
// 123456), or they could fail as truncated. 70000 x 70000 is 4.9 billion pixels, above 2^28, yet
// each line is below 2^20, so the pixel count refuses it. A width of 1099511627776, which is 2^40,
// still passes as a number and is refused by the line limit instead.
INSTANTIATE_TEST_SUITE_P(
    Files, PnmErrorTest,
    testing::Values(
        BadCase{"RawDataShort", "P5\n2 2\n255\n\x01\x02\x03"s, Problem::truncated, "truncated PNM data"},
        BadCase{"RawSixteenBitDataShort", "P5\n2 1\n256\n\x01\x02\x03"s, Problem::truncated, "truncated PNM data"},
        BadCase{"RawPbmShort", "P4\n9 2\n\x01\x02\x03"s, Problem::truncated, "truncated PNM data"},
        BadCase{"PlainDataShort", "P3 1 1 255 1 2", Problem::truncated, "truncated PNM data"},
        BadCase{"PlainDataEndsEarlyDespiteLength", "P2 2 2 255 1 2 3      ", Problem::truncated, "truncated PNM data"},
        BadCase{"HeaderCutBeforeMaxval", "P5\n2 2\n", Problem::truncated, "truncated PNM header"},
        BadCase{"HeaderCutBeforeRaster", "P6 1 1 255", Problem::truncated, "truncated PNM header"},
        BadCase{"MagicAlone", "P5", Problem::truncated, "truncated PNM header"},
        BadCase{"ZeroByZero", "P5\n0 0\n255\n", Problem::empty, "empty picture (0 x 0)"},
        BadCase{"ZeroHeight", "P1 5 0 ", Problem::empty, "empty picture (5 x 0)"},
        BadCase{"AboveThePixelLimit", "P5\n70000 70000\n255\n", Problem::too_large,
                "picture too large (70000 x 70000): more than the 2^28 pixels a picture may have"},
        BadCase{"TooWide", "P5\n2000000 1\n255\n", Problem::too_large, "picture too large (2000000 x 1): wider than the 2^20 pixels a line may be"},
        // Numbers far past every limit are quoted as written, not as a number they
        // were cut down to.
        BadCase{"WidthOfTwentyDigits", "P5\n99999999999999999999 1\n255\n", Problem::too_large,
                "bad PNM header (width 99999999999999999999 is too large)"},
        BadCase{"HeightOfSixtyDigits", "P5\n1 " + std::string(60, '7') + "\n255\n", Problem::too_large,
                "bad PNM header (height " + std::string(40, '7') + "... (60 digits) is too large)"},
        BadCase{"MaxvalOfTwentyDigits", "P5 1 1 18446744073709551617\n\x01"s, Problem::corrupt,
                "bad PNM header (maxval 18446744073709551617 is too large)"},
        BadCase{"PamWidthOfTwentyDigits", "P7\nWIDTH 99999999999999999999\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n",
                Problem::too_large, "bad PNM header (WIDTH 99999999999999999999 is too large)"},
        BadCase{"JustUnderTheNumberCap", "P5\n1099511627776 1\n255\n", Problem::too_large,
                "picture too large (1099511627776 x 1): wider than the 2^20 pixels a line may be"},
        BadCase{"MaxvalZero", "P5 1 1 0\n\x00"s, Problem::corrupt, "bad PNM header (maxval 0 not 1-65535)"},
        BadCase{"MaxvalTooLarge", "P2 1 1 65536 0", Problem::corrupt, "bad PNM header (maxval 65536 not 1-65535)"},
        BadCase{"WidthNotANumber", "P5\nab 1 255\n", Problem::corrupt, "bad PNM header (width is not a number)"},
        BadCase{"NoSpaceAfterMaxval", "P5 1 1 255x", Problem::corrupt,
                "bad PNM header (no white space after the last number)"},
        BadCase{"PlainSampleAboveMaxval", "P2 2 1 10 5 11", Problem::corrupt, "PNM sample 11 above maxval 10"},
        BadCase{"RawSampleAboveMaxval", "P5 1 1 300\n\x01\x2D"s, Problem::corrupt, "PNM sample 301 above maxval 300"},
        BadCase{"RawByteAboveMaxval", "P5 1 1 100\n\x65"s, Problem::corrupt, "PNM sample 101 above maxval 100"},
        BadCase{"PlainPbmBadDigit", "P1 2 1 0 2", Problem::corrupt, "PBM pixel that is not 0 or 1"},
        BadCase{"PlainSampleNotANumber", "P3 1 1 255 1 x 3", Problem::corrupt, "PNM sample that is not a number"},
        BadCase{"NotPnm", "GIF89a", Problem::unknown_format, "not a PNM picture"},
        BadCase{"PamWithoutEndhdr", kPam + "DEPTH 1\nMAXVAL 255\n", Problem::truncated, "truncated PNM header"},
        BadCase{"PamUnknownLine", kPam + "DEPTH 1\nMAXVAL 255\nCOLOUR 3\nENDHDR\n\x01\x02"s, Problem::corrupt,
                "bad PNM header (unknown PAM header line COLOUR)"},
        BadCase{"PamWithoutMaxval", kPam + "DEPTH 1\nENDHDR\n\x01\x02"s, Problem::corrupt,
                "bad PNM header (PAM header without WIDTH, HEIGHT, DEPTH or MAXVAL)"},
        BadCase{"PamTypeAndDepthDisagree", kPam + "DEPTH 3\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n123456",
                Problem::unsupported, "PAM tuple type GRAYSCALE with depth 3"},
        BadCase{"PamDepthFive", kPam + "DEPTH 5\nMAXVAL 255\nTUPLTYPE CMYK_ALPHA\nENDHDR\n0123456789",
                Problem::unsupported, "unsupported PAM tuple type CMYK_ALPHA of depth 5"},
        BadCase{"PamNumberMissing", kPam + "DEPTH\nMAXVAL 255\nENDHDR\n", Problem::corrupt,
                "bad PNM header (DEPTH is not a number)"},
        BadCase{"PamTextAfterEndhdr", kPam + "DEPTH 1\nMAXVAL 255\nENDHDR x\n\x01\x02"s, Problem::corrupt,
                "bad PNM header (text after ENDHDR)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Maxval 15 is scaled to 8 bits by a factor of 17, so 1 2 3 becomes 17 34 51. The third pixel
// repeats the first red and must reuse index 0 instead of adding a fourth colour.
TEST(PnmColourTest, NumbersColoursInOrderOfFirstAppearance) {
  const auto picture = image::read_pnm_colour(bytes_of("P3 4 1 15 15 0 0 0 0 15 15 0 0 1 2 3"));
  ASSERT_TRUE(picture.ok()) << picture.error().reason;
  EXPECT_EQ(picture->colours, (std::vector<Rgb>{{255, 0, 0}, {0, 0, 255}, {17, 34, 51}}));
  EXPECT_EQ(picture->indices, (std::vector<std::uint16_t>{0, 1, 0, 2}));
}

// The first pixel is a 1, which is black in PBM, so black takes index 0 and white index 1. A fixed
// white-then-black table would fail here.
TEST(PnmColourTest, PbmIsWhiteAndBlack) {
  const auto picture = image::read_pnm_colour(bytes_of("P1 3 1 1 0 1"));
  ASSERT_TRUE(picture.ok()) << picture.error().reason;
  EXPECT_EQ(picture->colours, (std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}}));
  EXPECT_EQ(picture->indices, (std::vector<std::uint16_t>{0, 1, 0}));
}

// Alpha 0x33 is 51 of 255, one fifth, so 255 100 0 becomes 51 20 0. The second pixel has alpha 0
// and must come out black whatever its colour samples say.
TEST(PnmColourTest, AlphaIsCompositedOverBlack) {
  const auto picture =
      image::read_pnm_colour(bytes_of(kPam + "DEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n\xFF\x64\x00\x33\x01\x02\x03\x00"s));
  ASSERT_TRUE(picture.ok()) << picture.error().reason;
  EXPECT_EQ(picture->colours, (std::vector<Rgb>{{51, 20, 0}, {0, 0, 0}}));
}

// 70000 does not fit in 16 bits but is well under the default line limit of 2^20, so a width or
// column counter of 16 bits would be caught here.
TEST(PnmReaderTest, WidePictureOfOneRowIsFine) {
  std::string file = "P5 70000 1 255\n";
  // The samples run from 0 to 250 and start again, so neighbours differ and a shifted or repeated
  // stretch would show in the last pixel.
  for (int x = 0; x < 70000; ++x) file.push_back(static_cast<char>(x % 251));
  const auto map = image::read_pnm_depth(bytes_of(file));
  ASSERT_TRUE(map.ok()) << map.error().reason;
  ASSERT_EQ(map->values.size(), 70000u);
  // 69999 % 251 is 221, and the step from 8 to 16 bits multiplies by 257, which gives 56797.
  EXPECT_EQ(map->values[69999], 69999 % 251 * 257);
}

TEST(PnmReaderTest, CustomLimitsApply) {
  // Both limits are inclusive. 10 x 10 is exactly 100 pixels and is read; 11 x 10 fails on the
  // pixel count although 11 is within the width limit; 21 x 1 holds few pixels but is too wide.
  const image::ReadLimits limits{.max_pixels = 100, .max_width = 20};
  const auto fits = image::read_pnm_depth(bytes_of("P5 10 10 255\n" + std::string(100, 'a')), limits);
  EXPECT_TRUE(fits.ok());
  const auto too_many = image::read_pnm_depth(bytes_of("P5 11 10 255\n" + std::string(110, 'a')), limits);
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error().reason, "picture too large (11 x 10): more than the 100 pixels a picture may have");
  const auto too_wide = image::read_pnm_depth(bytes_of("P5 21 1 255\n" + std::string(21, 'a')), limits);
  ASSERT_FALSE(too_wide.ok());
  EXPECT_EQ(too_wide.error().problem, Problem::too_large);

  // 2^24 x 2^40 (the header's height saturates there) is 2^64 pixels: a product
  // that wraps to 0 must not pass for a small picture.
  const image::ReadLimits any_width{.max_pixels = image::kMaxPixels, .max_width = 0xFFFFFFFF};
  // The width limit is raised for this call because 2^24 is already past the default of 2^20, and
  // that check could refuse the file before the pixel count mattered. The file has no raster, so
  // too_large also shows that the size is judged before the data is looked for.
  const auto wrapped = image::read_pnm_depth(bytes_of("P5 16777216 99999999999999999 255\n"), any_width);
  ASSERT_FALSE(wrapped.ok());
  EXPECT_EQ(wrapped.error().problem, Problem::too_large);
}

// ---- writers ------------------------------------------------------------------

TEST(WritePgmTest, WritesKnownBytes) {
  // Chosen around the rounding to 8 bits: 257 is exactly 1 and 32896 exactly 128, while 1 goes
  // down to 0 and 65534 up to 255.
  const std::vector<std::uint16_t> values = {0, 257, 65535, 32896, 1, 65534};
  const auto eight = image::write_pgm(3, 2, values, image::GreyDepth::bits8);
  ASSERT_TRUE(eight.ok()) << eight.error().reason;
  EXPECT_EQ(eight.value(), bytes_of("P5\n3 2\n255\n\x00\x01\xFF\x80\x00\xFF"s));
  // With 16 bits nothing is scaled, and each sample is written high byte first: 65534 becomes FF
  // FE.
  const auto sixteen = image::write_pgm(3, 2, values, image::GreyDepth::bits16);
  ASSERT_TRUE(sixteen.ok()) << sixteen.error().reason;
  EXPECT_EQ(sixteen.value(), bytes_of("P5\n3 2\n65535\n\x00\x00\x01\x01\xFF\xFF\x80\x80\x00\x01\xFF\xFE"s));
}

TEST(WritePgmTest, IndexedGreysGiveTheirBytes) {
  // The pixels are indices into this table, so 2 0 1 1 is written as the greys 0 7 255 255.
  const std::vector<std::uint8_t> greys = {7, 255, 0};
  const auto pgm = image::write_pgm_indexed(2, 2, std::vector<std::uint16_t>{2, 0, 1, 1}, greys);
  ASSERT_TRUE(pgm.ok()) << pgm.error().reason;
  EXPECT_EQ(pgm.value(), bytes_of("P5\n2 2\n255\n\x00\x07\xFF\xFF"s));
}

TEST(WritePpmTest, WritesKnownBytes) {
  // Index 1 comes first in the picture, so its three bytes FA FB FC lead the raster. Exchanging
  // indices or channels would change the expected bytes.
  const std::vector<Rgb> colours = {{1, 2, 3}, {250, 251, 252}};
  const auto ppm = image::write_ppm(2, 1, std::vector<std::uint16_t>{1, 0}, colours);
  ASSERT_TRUE(ppm.ok()) << ppm.error().reason;
  EXPECT_EQ(ppm.value(), bytes_of("P6\n2 1\n255\n\xFA\xFB\xFC\x01\x02\x03"s));
}

TEST(PnmRoundTripTest, SixteenBitGreyAndColourComeBack) {
  std::vector<std::uint16_t> values;
  // The largest value is 14 * 4099 + 7 = 57393, so the cast never wraps and all fifteen values
  // differ. Most have unequal high and low bytes, so a loss of the low byte or a swap would show.
  for (std::uint32_t i = 0; i < 5 * 3; ++i) values.push_back(static_cast<std::uint16_t>(i * 4099 + 7));
  const auto pgm = image::write_pgm(5, 3, values, image::GreyDepth::bits16);
  ASSERT_TRUE(pgm.ok());
  const auto map = image::read_pnm_depth(pgm.value());
  ASSERT_TRUE(map.ok()) << map.error().reason;
  EXPECT_EQ(map->values, values);
  EXPECT_EQ(map->width, 5u);
  EXPECT_EQ(map->height, 3u);

  // The reader numbers colours by first appearance, so this table comes back unchanged only
  // because the indices below first use 0, then 1, then 2, and leave no entry unused. In another
  // order the picture would be the same but both comparisons would fail.
  const std::vector<Rgb> colours = {{9, 8, 7}, {0, 0, 0}, {255, 128, 1}};
  const std::vector<std::uint16_t> indices = {0, 1, 1, 2, 0, 2};
  const auto ppm = image::write_ppm(3, 2, indices, colours);
  ASSERT_TRUE(ppm.ok());
  const auto picture = image::read_pnm_colour(ppm.value());
  ASSERT_TRUE(picture.ok()) << picture.error().reason;
  EXPECT_EQ(picture->colours, colours);
  EXPECT_EQ(picture->indices, indices);
}

// The picture's text is written as header comments and read back from them, by
// every writer and for every kind of header; a comment without a blank after its
// first word, and the comments after a plain header's last number (in the raster),
// are no text.
TEST(PnmTextTest, HeaderCommentsCarryThePicturesText) {
  const std::vector<image::TextEntry> text = {{"Software", "alz 1.0"},
                                              {"alz:parameters", "method=classic period=4 depth=1 guides=12"},
                                              {"two words", "left out: its key holds a blank"},
                                              {"Note", "left out:\nits value holds a line end"},
                                              {"", "left out: no key"}};
  // The expected text is simply the first two entries, so an entry that the writers should leave
  // out has to be added after them.
  const std::vector<image::TextEntry> kept(text.begin(), text.begin() + 2);
  const std::vector<Rgb> colours = {{9, 8, 7}, {0, 0, 0}};
  const std::vector<std::uint16_t> indices = {0, 1, 1, 0};
  const auto ppm = image::write_ppm(2, 2, indices, colours, text);
  ASSERT_TRUE(ppm.ok());
  // The comments stand between the magic and the size, one line for each kept entry. The raster is
  // the colour 9 8 7, six zero bytes for two black pixels, then 9 8 7 again.
  EXPECT_EQ(ppm.value(), bytes_of("P6\n# Software alz 1.0\n# alz:parameters method=classic period=4 depth=1 "
                                  "guides=12\n2 2\n255\n\x09\x08\x07\0\0\0\0\0\0\x09\x08\x07"s));
  // Reading back also proves that the comment lines do not disturb the size, the maxval or the
  // start of the raster.
  const auto picture = image::read_pnm_colour(ppm.value());
  ASSERT_TRUE(picture.ok()) << picture.error().reason;
  EXPECT_EQ(picture->metadata.text, kept);
  EXPECT_EQ(picture->indices, indices);

  // The 0 and 1 of indices serve as grey values here and as table positions in the next call. Both
  // are valid, and only the text is compared afterwards.
  const auto pgm = image::write_pgm(2, 2, indices, image::GreyDepth::bits16, text);
  const auto indexed = image::write_pgm_indexed(2, 2, indices, std::vector<std::uint8_t>{3, 4}, text);
  ASSERT_TRUE(pgm.ok() && indexed.ok());
  for (const auto* bytes : {&pgm.value(), &indexed.value()}) {
    const auto map = image::read_pnm_depth(*bytes);
    ASSERT_TRUE(map.ok()) << map.error().reason;
    EXPECT_EQ(map->metadata.text, kept);
  }

  // In the plain file "Author" has no second word and "x y z" follows the last header number, so
  // only Title counts. In the PAM file the "#" needs no blank after it, and of the two blanks
  // after Software the first separates and the second stays in the value. In the CRLF file the
  // carriage return must not end up in the value.
  const struct {
    std::string file;
    std::vector<image::TextEntry> text;
  } cases[] = {
      {"P2 # Title a grey line\n2 1 # Author\n3 # x y z\n0 # inside the raster\n3", {{"Title", "a grey line"}}},
      {"P7\n#Software  two blanks\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n\x05"s,
       {{"Software", " two blanks"}}},
      {"P5\r\n# Software crlf\r\n1 1\r\n255\n\x05"s, {{"Software", "crlf"}}},
  };
  for (const auto& c : cases) {
    const auto map = image::read_pnm_depth(bytes_of(c.file));
    ASSERT_TRUE(map.ok()) << c.file << ": " << map.error().reason;
    EXPECT_EQ(map->metadata.text, c.text) << c.file;
  }
}

TEST(PnmWriterTest, RefusesInconsistentInput) {
  const std::vector<Rgb> colours = {{0, 0, 0}};
  // Three values for four pixels: the writer must compare the count with width * height before it
  // reads the pixels.
  const auto short_values = image::write_pgm(2, 2, std::vector<std::uint16_t>{1, 2, 3}, image::GreyDepth::bits8);
  ASSERT_FALSE(short_values.ok());
  EXPECT_EQ(short_values.error().reason, "3 pixels given for a picture of 2 x 2");
  // Zero pixels given for 0 x 5 agree in number, so the count check alone would let this through;
  // the size itself has to be refused.
  const auto empty = image::write_pgm(0, 5, std::vector<std::uint16_t>{}, image::GreyDepth::bits8);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().problem, Problem::empty);
  // A table of one colour allows only index 0, so index 1 is the first one out of range.
  const auto past_table = image::write_ppm(2, 1, std::vector<std::uint16_t>{0, 1}, colours);
  ASSERT_FALSE(past_table.ok());
  EXPECT_EQ(past_table.error().reason, "colour index 1 beyond a table of 1 colours");
  const auto past_greys = image::write_pgm_indexed(2, 1, std::vector<std::uint16_t>{0, 3}, std::vector<std::uint8_t>{9});
  ASSERT_FALSE(past_greys.ok());
  EXPECT_EQ(past_greys.error().reason, "colour index 3 beyond a table of 1 greys");
  const auto short_indices = image::write_pgm_indexed(2, 2, std::vector<std::uint16_t>{0}, std::vector<std::uint8_t>{9});
  ASSERT_FALSE(short_indices.ok());
  EXPECT_EQ(short_indices.error().reason, "1 pixels given for a picture of 2 x 2");
  // With an empty table even index 0 has no colour, so no picture can be valid, and the call must
  // fail as a bad argument.
  const auto no_table = image::write_ppm(1, 1, std::vector<std::uint16_t>{0}, std::vector<Rgb>{});
  ASSERT_FALSE(no_table.ok());
  EXPECT_EQ(no_table.error().problem, Problem::bad_argument);
}

}  // namespace
