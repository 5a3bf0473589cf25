// Damaged and hostile input: files cut at every length, bytes changed at every
// offset, sizes of 0 and far too large, broken palettes. Every one must come back
// as an error value (or, for damage the formats cannot see, a sound picture),
// never a crash, a hang or a huge allocation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/decode.h"
#include "image/png_builder.h"
#include "image/png_reader.h"
#include "image/png_writer.h"
#include "image/pnm_reader.h"
#include "image/pnm_writer.h"

namespace {

using image::Problem;
using image::Rgb;
using image_test::Bytes;
using image_test::PngLayout;

// A named sample file. The cut tests first check that it decodes whole; the damage tests change
// copies of its bytes.
struct Fixture {
  std::string name;
  Bytes bytes;
};

// Small PNGs of several layouts: two from libpng (compressed, filtered), three
// built by hand (interlaced, 16-bit with alpha, text after the image data).
std::vector<Fixture> png_fixtures() {
  std::vector<Fixture> out;
  const std::vector<Rgb> colours = {{1, 2, 3}, {200, 100, 0}, {255, 255, 255}};
  const std::vector<std::uint16_t> indices = {0, 1, 2, 2, 1, 0, 1, 1, 2, 0, 0, 0};
  out.push_back({"PaletteFromLibpng", image::write_png_colour(4, 3, indices, colours,
                                                              {.text = {{"Software", "alz"}}, .dpi = 96})
                                          .value()});
  std::vector<std::uint16_t> grey;
  // 30 values for 6 x 5 pixels, the largest 58000, so both bytes of the 16-bit samples are in use.
  for (int i = 0; i < 30; ++i) grey.push_back(static_cast<std::uint16_t>(i * 2000));
  out.push_back({"Grey16FromLibpng", image::write_png_grey(6, 5, grey, image::GreyDepth::bits16).value()});

  PngLayout interlaced{.width = 5, .height = 4, .colour_type = 2, .bit_depth = 8, .interlaced = true};
  // 5 x 4 pixels of three channels make 60 samples, the largest 236, within 8 bits.
  for (int i = 0; i < 60; ++i) interlaced.samples.push_back(static_cast<std::uint16_t>(i * 4));
  out.push_back({"InterlacedRgb", image_test::build_png(interlaced)});

  PngLayout rgba{.width = 3, .height = 2, .colour_type = 6, .bit_depth = 16};
  // 3 x 2 pixels of four channels make 24 samples; the largest, 23 * 2711 = 62353, still fits 16
  // bits.
  for (int i = 0; i < 24; ++i) rgba.samples.push_back(static_cast<std::uint16_t>(i * 2711));
  out.push_back({"Rgba16", image_test::build_png(rgba)});

  // Three palette colours but two transparency entries: PNG lets the list be shorter, and the
  // colours without an entry are opaque.
  PngLayout texts{.width = 2, .height = 2, .colour_type = 3, .bit_depth = 2, .samples = {0, 1, 2, 1},
                .palette = {0, 0, 0, 9, 9, 9, 80, 80, 80}, .transparency = {0, 128}};
  // Text behind the image data means that a reader which stops once it has the pixels would miss a
  // cut in this chunk or in IEND.
  texts.after_data = {{"zTXt", image_test::ztxt_chunk_data("Comment", "after the data")}};
  out.push_back({"PaletteWithTextAfterData", image_test::build_png(texts)});
  return out;
}

TEST(PngDamageTest, EveryCutIsAnError) {
  for (const Fixture& f : png_fixtures()) {
    // The whole file must decode first, or the failures below would prove nothing about the cuts.
    ASSERT_TRUE(image::read_png_depth(f.bytes).ok()) << f.name;
    for (std::size_t length = 0; length < f.bytes.size(); ++length) {
      SCOPED_TRACE(f.name + " cut to " + std::to_string(length) + " bytes");
      const std::span<const std::uint8_t> cut(f.bytes.data(), length);
      const auto map = image::read_png_depth(cut);
      const auto picture = image::read_png_colour(cut);
      ASSERT_FALSE(map.ok());
      ASSERT_FALSE(picture.ok());
      // With no bytes there is nothing to recognise a format by. From one byte on, even inside the
      // 8-byte signature, the file counts as a PNG that ends too soon.
      const Problem expected = length == 0 ? Problem::unknown_format : Problem::truncated;
      ASSERT_EQ(map.error().problem, expected) << map.error().reason;
      ASSERT_EQ(picture.error().problem, expected) << picture.error().reason;
    }
  }
}

// Where a changed byte lies in a chunk that the decoding needs (IHDR, PLTE, IDAT,
// IEND, with their lengths, types and CRCs), the CRC or a later check sees it.
// Elsewhere the change may go unseen, but the picture is still whole.
TEST(PngDamageTest, ChangedBytesNeverPassUnseenInCriticalChunks) {
  for (const Fixture& f : png_fixtures()) {
    // Everything starts as critical, so the 8 signature bytes, which the walk below skips, stay
    // marked that way.
    std::vector<bool> critical(f.bytes.size(), true);
    // A chunk is 4 bytes of length, 4 of type, the data and 4 of CRC, hence 12 + length. IHDR with
    // its 13 data bytes covers offsets 8 to 32, and the next chunk starts at 33.
    for (std::size_t at = 8; at + 12 <= f.bytes.size();) {
      const std::uint32_t length = image_test::read_be32(f.bytes, at);
      const bool ancillary = (f.bytes[at + 4] & 0x20) != 0;
      for (std::size_t i = at; i < at + 12 + length; ++i) critical[i] = !ancillary;
      at += 12 + length;
    }
    for (std::size_t at = 0; at < f.bytes.size(); ++at) {
      // The masks flip the lowest bit, the highest bit and all bits. None is zero, so the byte
      // really changes each time.
      for (const std::uint8_t mask : {0x01, 0x80, 0xFF}) {
        SCOPED_TRACE(f.name + ", byte " + std::to_string(at) + " ^ " + std::to_string(mask));
        Bytes damaged = f.bytes;
        damaged[at] ^= mask;
        const auto map = image::read_png_depth(damaged);
        const auto picture = image::read_png_colour(damaged);
        // Both readers must agree on whether the file is readable. The checks below rely on this:
        // they test map alone before they use picture.
        ASSERT_EQ(map.ok(), picture.ok());
        if (critical[at]) {
          ASSERT_FALSE(map.ok());
        } else if (map.ok()) {
          // The width is widened to size_t first, so that the product is not computed in 32 bits,
          // where it could wrap.
          ASSERT_EQ(map->values.size(), std::size_t{map->width} * map->height);
          ASSERT_EQ(picture->indices.size(), map->values.size());
        }
      }
    }
  }
}

// Builds a sound 1 x 1 PNG and puts another size in its header, with a matching checksum, so that
// a reader gets as far as judging the size. The image data stay those of one pixel.
Bytes png_of_size(std::uint32_t width, std::uint32_t height) {
  // One row of data is enough: the size has to be refused before it is needed.
  PngLayout layout{.width = 1, .height = 1, .colour_type = 0, .bit_depth = 8, .samples = {0}};
  Bytes png = image_test::build_png(layout);
  Bytes ihdr = image_test::chunk_data(png, "IHDR");
  for (int i = 0; i < 4; ++i) {
    // PNG stores numbers with the highest byte first: 16385 is 0x4001 and becomes 00 00 40 01.
    // Width takes bytes 0 to 3 of the header data, height bytes 4 to 7.
    ihdr[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    ihdr[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  const Bytes chunk = image_test::chunk_bytes("IHDR", ihdr);
  // The new IHDR is as long as the old one, 25 bytes, so it can be copied over it right after the
  // signature without moving the chunks that follow.
  std::copy(chunk.begin(), chunk.end(), png.begin() + 8);
  return png;
}

// A claimed size and the refusal it must get. The name becomes part of the test's name, so it has
// to be unique and made of letters and digits; the reason is compared as a whole string.
struct SizeCase {
  const char* name;
  std::uint32_t width, height;
  Problem problem;
  std::string reason;
};
// GoogleTest finds this function by its name and prints the case with it, where it would otherwise
// dump the raw bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class PngSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(PngSizeTest, SizeIsCheckedBeforeTheData) {
  const SizeCase& c = GetParam();
  const Bytes png = png_of_size(c.width, c.height);
  const auto map = image::read_png_depth(png);
  ASSERT_FALSE(map.ok());
  EXPECT_EQ(map.error().problem, c.problem);
  EXPECT_EQ(map.error().reason, c.reason);
  const auto picture = image::read_png_colour(png);
  ASSERT_FALSE(picture.ok());
  EXPECT_EQ(picture.error().reason, c.reason);
}

// 16384 x 16384 is exactly 2^28 pixels and passes the size check; one more column adds 16384
// pixels and fails. TooWide has few pixels in all, so only the line limit can catch it. Huge
// breaks both limits, and the line limit is the one reported. The short file is corrupt rather
// than truncated because its chunks are complete and only the compressed data inside run out.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PngSizeTest,
    testing::Values(SizeCase{"ZeroByZero", 0, 0, Problem::empty, "empty picture (0 x 0)"},
                    SizeCase{"ZeroWidth", 0, 7, Problem::empty, "empty picture (0 x 7)"},
                    SizeCase{"Huge", 1u << 30, 1u << 30, Problem::too_large,
                             "picture too large (1073741824 x 1073741824): wider than the 2^20 pixels a line may be"},
                    SizeCase{"OnePixelOverTheLimit", 16385, 16384, Problem::too_large,
                             "picture too large (16385 x 16384): more than the 2^28 pixels a picture may have"},
                    SizeCase{"TooWide", (1u << 20) + 1, 1, Problem::too_large, "picture too large (1048577 x 1): wider than the 2^20 pixels a line may be"},
                    // Accepted, then the image data end early; the memory was only reserved.
                    SizeCase{"AtTheLimitButShort", 16384, 16384, Problem::corrupt,
                             "corrupt PNG data (Not enough image data)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A chunk whose length claims far more than the file holds is refused before
// libpng sizes a buffer by it.
TEST(PngDamageTest, ChunkClaimingMoreThanTheDataIsTruncated) {
  PngLayout layout{.width = 1, .height = 1, .colour_type = 0, .bit_depth = 8, .samples = {0},
               .before_data = {{"zTXt", image_test::ztxt_chunk_data("Comment", "x")}}};
  Bytes png = image_test::build_png(layout);
  const std::size_t length_at = 8 + 25;  // after the signature and IHDR
  // The length fills offsets 33 to 36 and the type 37 to 40. This check makes sure the loop
  // overwrites the length of the text chunk and not some other bytes.
  ASSERT_EQ(std::string(png.begin() + length_at + 4, png.begin() + length_at + 8), "zTXt");
  // The first two lengths are legal but reach past the end of the file, so the data are truncated.
  // The third is above 0x7FFFFFFF, the largest length PNG permits, so the chunk itself is corrupt.
  // A chunk's CRC does not cover its length.
  for (const std::uint32_t claimed : {0x6C000000u, 0x7FFFFFFFu, 0xFFFFFFF0u}) {
    SCOPED_TRACE(claimed);
    // All four bytes are rewritten in each round, so nothing is left of the previous claim.
    for (int i = 0; i < 4; ++i) png[length_at + i] = static_cast<std::uint8_t>(claimed >> (24 - 8 * i));
    const auto map = image::read_png_depth(png);
    ASSERT_FALSE(map.ok());
    EXPECT_EQ(map.error().problem, claimed > 0x7FFFFFFF ? Problem::corrupt : Problem::truncated)
        << map.error().reason;
  }
}

TEST(PngDamageTest, CompressedTextInflatingPast8MBIsLeftOut) {
  // 9 << 20 is 9437184 bytes, over the limit of 8 MB, yet a run of one letter compresses to very
  // little. The small text comes second to show that reading goes on after the big one is dropped.
  PngLayout layout{.width = 1, .height = 1, .colour_type = 0, .bit_depth = 8, .samples = {0},
               .before_data = {{"zTXt", image_test::ztxt_chunk_data("Huge", std::string(9 << 20, 'a'))},
                               {"zTXt", image_test::ztxt_chunk_data("Small", std::string(1000, 'b'))}}};
  const auto map = image::read_png_depth(image_test::build_png(layout));
  ASSERT_TRUE(map.ok()) << map.error().reason;
  ASSERT_EQ(map->metadata.text.size(), 1u);
  EXPECT_EQ(map->metadata.text[0].key, "Small");
}

TEST(PngDamageTest, PaletteIndexPastThePaletteIsAnError) {
  // Six palette bytes make two colours, so only indices 0 and 1 are valid. At 8 bits per sample
  // the 5 can be stored in the file, and the reader has to find it.
  PngLayout layout{.width = 3, .height = 1, .colour_type = 3, .bit_depth = 8, .samples = {0, 5, 1},
               .palette = {0, 0, 0, 255, 255, 255}};
  const Bytes png = image_test::build_png(layout);
  const auto map = image::read_png_depth(png);
  ASSERT_FALSE(map.ok());
  EXPECT_EQ(map.error().reason, "palette index 5 beyond the 2 colours of the palette");
  const auto picture = image::read_png_colour(png);
  ASSERT_FALSE(picture.ok());
  EXPECT_EQ(picture.error().reason, "palette index 5 beyond the 2 colours of the palette");
}

TEST(PngDamageTest, BrokenFilesNameWhatIsWrong) {
  PngLayout no_palette{.width = 1, .height = 1, .colour_type = 3, .bit_depth = 8, .samples = {0}};
  const auto missing = image::read_png_depth(image_test::build_png(no_palette));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().problem, Problem::corrupt);

  PngLayout grey{.width = 1, .height = 1, .colour_type = 0, .bit_depth = 8, .samples = {0}};
  Bytes bad_crc = image_test::build_png(grey);
  // A damaged header is said to be damaged, whichever of its bytes changed: a bit
  // flipped in the height is not a picture too large.
  const std::string damaged_header = "corrupt PNG data (the header chunk IHDR fails its checksum: the file is damaged)";
  const Bytes grey_png = image_test::build_png(grey);
  const Bytes wide_png = png_of_size(64, 48);
  // Holds a reference to the picture, not a copy, so the pictures must outlive the loop over the
  // flips.
  struct Flip {
    const char* name;
    const Bytes& png;
    std::size_t at;
    std::uint8_t mask;
  };
  // In these files the width is at offsets 16 to 19, the height at 20 to 23 and the bit depth at
  // 24. The flips turn height 48 into 131120, width 64 into 2147483712 and depth 8 into 24. The
  // width alone would be refused as too large if the checksum were not looked at first.
  for (const Flip& flip : {Flip{"the last byte of the CRC", grey_png, 29, 0x01},
                           Flip{"the height's second byte", wide_png, 21, 0x02},
                           Flip{"the width's top bit", wide_png, 16, 0x80},
                           Flip{"the bit depth", wide_png, 24, 0x10}}) {
    Bytes bad_crc = flip.png;
    bad_crc[flip.at] ^= flip.mask;
    const auto depth = image::read_png_depth(bad_crc);
    const auto colour = image::read_colour(bad_crc);
    ASSERT_FALSE(depth.ok()) << flip.name;
    ASSERT_FALSE(colour.ok()) << flip.name;
    EXPECT_EQ(depth.error().problem, Problem::corrupt) << flip.name;
    EXPECT_EQ(depth.error().reason, damaged_header) << flip.name;
    EXPECT_EQ(colour.error().reason, damaged_header) << flip.name;
  }

  // These bytes do not match the start of the PNG signature, so the answer differs from that for a
  // cut PNG, which is truncated.
  const auto not_png = image::read_png_colour(Bytes{'P', '5', '\n'});
  ASSERT_FALSE(not_png.ok());
  EXPECT_EQ(not_png.error().reason, "not a PNG picture");
}

std::vector<Fixture> pnm_fixtures() {
  std::vector<Fixture> out;
  std::vector<std::uint16_t> values;
  // The largest value is 11 * 5000 = 55000, which still fits 16 bits.
  for (int i = 0; i < 12; ++i) values.push_back(static_cast<std::uint16_t>(i * 5000));
  out.push_back({"Pgm8", image::write_pgm(4, 3, values, image::GreyDepth::bits8).value()});
  out.push_back({"Pgm16", image::write_pgm(4, 3, values, image::GreyDepth::bits16).value()});
  out.push_back({"Ppm", image::write_ppm(2, 1, std::vector<std::uint16_t>{0, 1},
                                         std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}})
                            .value()});
  // Two pixels of two channels, grey and alpha, need four bytes at MAXVAL 255: exactly the letters
  // abcd.
  const std::string pam = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\nabcd";
  out.push_back({"Pam", Bytes(pam.begin(), pam.end())});
  // Nine pixels a row take two bytes, the last seven bits being padding, so two rows need four
  // bytes. The length 4 is given because the zero byte would otherwise end the string.
  const std::string pbm = std::string("P4\n# note\n9 2\n") + std::string("\x80\x00\xFF\x80", 4);
  out.push_back({"RawPbm", Bytes(pbm.begin(), pbm.end())});
  // Plain files whose last sample is one digit with nothing after it, so that any
  // cut loses a sample.
  const std::string plain = "P3\n2 1\n255\n1 2 3\n40 50 6";
  out.push_back({"PlainPpm", Bytes(plain.begin(), plain.end())});
  const std::string plain_pbm = "P1\n3 2\n0 1 0\n1 0 1";
  out.push_back({"PlainPbm", Bytes(plain_pbm.begin(), plain_pbm.end())});
  return out;
}

TEST(PnmDamageTest, EveryCutIsAnError) {
  for (const Fixture& f : pnm_fixtures()) {
    ASSERT_TRUE(image::read_pnm_depth(f.bytes).ok()) << f.name;
    for (std::size_t length = 0; length < f.bytes.size(); ++length) {
      SCOPED_TRACE(f.name + " cut to " + std::to_string(length) + " bytes");
      const std::span<const std::uint8_t> cut(f.bytes.data(), length);
      const auto map = image::read_pnm_depth(cut);
      const auto picture = image::read_pnm_colour(cut);
      ASSERT_FALSE(map.ok());
      ASSERT_FALSE(picture.ok());
      // A cut may fall in the header or in the samples, so no particular reason is demanded, only
      // that both readers give the same one.
      ASSERT_EQ(map.error().reason, picture.error().reason);
    }
  }
}

TEST(PnmDamageTest, ChangedBytesGiveAnErrorOrAWholePicture) {
  for (const Fixture& f : pnm_fixtures()) {
    for (std::size_t at = 0; at < f.bytes.size(); ++at) {
      // Mask 0x10 is aimed at the text of the headers: it turns the digit 0 into a space and 3
      // into #, the sign that starts a comment.
      for (const std::uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
        SCOPED_TRACE(f.name + ", byte " + std::to_string(at) + " ^ " + std::to_string(mask));
        Bytes damaged = f.bytes;
        damaged[at] ^= mask;
        const auto map = image::read_pnm_depth(damaged);
        const auto picture = image::read_pnm_colour(damaged);
        ASSERT_EQ(map.ok(), picture.ok());
        // PNM has no checksum, so a changed sample goes unnoticed and the picture is accepted. A
        // changed size is caught only if the data no longer suffice: width 2 of the plain PPM
        // becomes 3 under mask 0x01 and needs nine samples where there are six.
        if (map.ok()) {
          ASSERT_EQ(map->values.size(), std::size_t{map->width} * map->height);
          ASSERT_EQ(picture->indices.size(), map->values.size());
        }
      }
    }
  }
}

TEST(PnmDamageTest, HugeClaimedSizeWithLittleDataIsRefusedAtOnce) {
  // Within the limits, but the data cannot hold the raster: refused before the
  // picture is allocated.
  const std::string raw = "P6 16384 16384 65535\n" + std::string(100, 'x');
  // The header asks for 16384 * 16384 * 3 samples of two bytes, 1610612736 bytes in all, and 100
  // follow.
  const auto map = image::read_pnm_depth(Bytes(raw.begin(), raw.end()));
  ASSERT_FALSE(map.ok());
  EXPECT_EQ(map.error().reason, "truncated PNM data");
  const std::string plain = "P2 16384 16384 255\n1 2 3";
  // Plain samples have no fixed length, but each needs at least one digit, so 2^28 of them cannot
  // fit in the few characters given.
  const auto picture = image::read_pnm_colour(Bytes(plain.begin(), plain.end()));
  ASSERT_FALSE(picture.ok());
  EXPECT_EQ(picture.error().reason, "truncated PNM data");
  // This width does not fit in 64 bits. It must be reported as too large and not wrap round to
  // some small width that looks valid.
  const std::string saturated = "P5 99999999999999999999999 1 255\n";
  const auto absurd = image::read_pnm_depth(Bytes(saturated.begin(), saturated.end()));
  ASSERT_FALSE(absurd.ok());
  EXPECT_EQ(absurd.error().problem, Problem::too_large);
}

}  // namespace
