// The PCX codec over bytes: the header test of a byte span, decoding whole files
// (bytes past the end read as 0) onto surfaces of any size, and the encoder, whose
// files decode back to the same picture.
#include "engine/pcx/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/surface/surface.h"
#include "support/pcx_reference.h"

namespace {

namespace codec = engine::pcx;
using Bytes = std::vector<std::uint8_t>;
using testing_support::concat;
using testing_support::HeaderFields;
using testing_support::repeat;

int colour_at(int x, int y) { return (x * 5 / 7 + y * 3 + (x ^ y) % 3) & 15; }

TEST(ReadHeaderTest, ResultsOfASpan) {
  struct Case {
    const char* name;
    HeaderFields fields;
    int result;
  };
  const Case cases[] = {
      {"Usable", {}, codec::kHeaderUsable},
      {"NotPcx", {.manufacturer = 11}, codec::kHeaderNotPcx},
      {"NotRle", {.encoding = 0}, codec::kHeaderNotPcx},
      {"ThreePlanes", {.nplanes = 3}, codec::kHeaderUnusable},
      {"TwoBitsAPixel", {.bits_per_pixel = 2}, codec::kHeaderUnusable},
      {"Only350Lines", {.ymax = 349}, codec::kHeaderUnusable},
      {"BytesPerLine984", {.bytes_per_line = 984}, codec::kHeaderUsable},
      {"BytesPerLine985", {.bytes_per_line = 985}, codec::kHeaderUnusable},
      {"NegativeBytesPerLine", {.bytes_per_line = -1}, codec::kHeaderUnusable},
      {"NegativeWidth", {.xmin = 10, .xmax = 5}, codec::kHeaderUnusable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = testing_support::header_bytes(c.fields);
    codec::Header header;
    EXPECT_EQ(codec::read_header(bytes, header), c.result);
    EXPECT_EQ(Bytes(header.bytes.begin(), header.bytes.end()), bytes);
  }
}

TEST(ReadHeaderTest, ShortSpanKeepsTheRestAndIsRefused) {
  codec::Header header;
  header.bytes.fill(0x77);
  const Bytes bytes = testing_support::header_bytes({});
  EXPECT_EQ(codec::read_header(std::span(bytes).first(100), header), codec::kHeaderUnusable);
  EXPECT_EQ(header.bytes[99], bytes[99]);
  EXPECT_EQ(header.bytes[100], 0x77);
}

TEST(HeaderTest, SettersWriteTheirFieldsLittleEndian) {
  codec::Header h = codec::picture_header(1001, 7);
  EXPECT_EQ(Bytes(h.bytes.begin(), h.bytes.begin() + 12),
            (Bytes{10, 5, 1, 1, 0, 0, 0, 0, 0xE8, 0x03, 6, 0}));
  EXPECT_EQ(h.nplanes(), 4);
  EXPECT_EQ(h.bytes_per_line(), 126);
  h.set_ymin(-2);
  EXPECT_EQ(h.bytes[6], 0xFE);
  EXPECT_EQ(h.bytes[7], 0xFF);
  h.set_colormap(Bytes{1, 2, 3});
  EXPECT_EQ(h.colormap()[2], 3);
  EXPECT_EQ(h.colormap()[3], 0);
  h.set_palette_info(1);
  EXPECT_EQ(h.bytes[68], 1);
}

TEST(DecodeTest, FileOfTheIndependentEncoderGivesItsPicture) {
  const Bytes file = testing_support::pcx_file({}, colour_at);
  engine::Surface picture(640, 480);
  codec::Header header;
  ASSERT_EQ(codec::decode(file, picture, header), codec::kHeaderUsable);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(picture.get(x, y), colour_at(x, y)) << x << ", " << y;
}

TEST(DecodeTest, BytesPastTheEndReadAsZero) {
  Bytes file = testing_support::pcx_file({}, [](int, int) { return 15; });
  const std::size_t full = file.size();
  file.resize(128 + (full - 128) / 3);  // a third of the data
  engine::Surface picture(640, 480);
  for (int x = 0; x < 640; ++x) picture.put(x, 479, 5);
  codec::Header header;
  ASSERT_EQ(codec::decode(file, picture, header), codec::kHeaderUsable);
  EXPECT_EQ(picture.get(0, 0), 15);
  EXPECT_EQ(picture.get(639, 479), 0) << "zeros decode as runs of colour 0";
}

TEST(DecodeTest, RefusedFileLeavesThePictureAlone) {
  const Bytes file = testing_support::pcx_file({.nplanes = 1}, colour_at);
  engine::Surface picture(640, 480);
  picture.put(3, 3, 9);
  const engine::Surface before = picture;
  codec::Header header;
  EXPECT_EQ(codec::decode(file, picture, header), codec::kHeaderUnusable);
  EXPECT_TRUE(picture == before);
}

TEST(DecodeTest, LinesLandOnTheirRowsOfASmallerSurface) {
  // Lines 0 to 399 of a picture 100 pixels wide; the surface is 64 x 300: each row
  // takes the first 64 pixels, and lines past its height are left out.
  const Bytes file = testing_support::pcx_file({.xmax = 99, .ymax = 399, .bytes_per_line = 13}, colour_at);
  engine::Surface picture(64, 300);
  codec::Header header;
  ASSERT_EQ(codec::decode(file, picture, header), codec::kHeaderUsable);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(picture.get(x, y), colour_at(x, y)) << x << ", " << y;
}

// A whole decode against the byte decoder and the placement line by line, on files
// whose runs cross from line to line and, with lines of 2 bytes a plane and runs of
// 5, whose placement reads the bytes that earlier lines left behind the line.
TEST(DecodeTest, AgreesWithLineByLineDecoding) {
  Bytes runs = testing_support::header_bytes({});
  for (int i = 0; i < 2500; ++i) runs.insert(runs.end(), {0xFF, static_cast<std::uint8_t>(i * 13)});
  Bytes narrow_runs = testing_support::header_bytes({.bytes_per_line = 2});
  for (int i = 0; i < 800; ++i) narrow_runs.insert(narrow_runs.end(), {0xC5, static_cast<std::uint8_t>(i * 13)});
  for (const Bytes& file : {runs, narrow_runs, testing_support::pcx_file({}, colour_at)}) {
    engine::Surface picture(640, 480);
    codec::Header header;
    ASSERT_EQ(codec::decode(file, picture, header), codec::kHeaderUsable);

    engine::Surface expected(640, 480);
    std::size_t at = codec::kHeaderSize;
    const auto next = [&]() -> std::uint8_t { return at < file.size() ? file[at++] : std::uint8_t{0}; };
    Bytes scanline(4000);
    codec::RleState rle;
    for (int y = 0; y < 480; ++y) {
      codec::decode_scanline(next, scanline, 4 * header.bytes_per_line(), rle);
      codec::place_scanline(expected, y, scanline, header);
    }
    EXPECT_TRUE(picture == expected) << "BytesPerLine " << header.bytes_per_line();
  }
}

struct SizeCase {
  const char* name;
  int width, height;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class EncodeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(EncodeTest, FileDecodesBackToThePicture) {
  const auto& c = GetParam();
  engine::Surface picture(c.width, c.height);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) picture.put(x, y, colour_at(x, y));
  codec::Header given = codec::picture_header(10, 10);  // the geometry written is the picture's
  given.set_version(3);
  const Bytes file = codec::encode(picture, given);

  codec::Header header;
  ASSERT_EQ(codec::read_header(file, header), c.height > 350 ? codec::kHeaderUsable : codec::kHeaderUnusable);
  EXPECT_EQ(header.version(), 3);
  EXPECT_EQ(header.xmax(), c.width - 1);
  EXPECT_EQ(header.ymax(), c.height - 1);
  EXPECT_EQ(header.bytes_per_line(), (c.width + 7) / 8);

  // Data written each row on its own, as the independent encoder writes them.
  std::vector<Bytes> lines;
  for (int y = 0; y < c.height; ++y) {
    lines.push_back(
        testing_support::planes_of_row((c.width + 7) / 8, [&](int x) { return x < c.width ? colour_at(x, y) : 0; }));
  }
  EXPECT_EQ(Bytes(file.begin() + 128, file.end()), testing_support::encode_lines(lines));

  if (c.height > 350) {
    engine::Surface back(c.width, c.height);
    ASSERT_EQ(codec::decode(file, back, header), codec::kHeaderUsable);
    EXPECT_TRUE(back == picture);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EncodeTest,
                         testing::Values(SizeCase{"Display", 640, 480}, SizeCase{"Width100", 100, 400},
                                         SizeCase{"Width1001", 1001, 360}, SizeCase{"Small", 9, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Encoding one line: the pieces of the format, byte for byte

struct EncodeCase {
  const char* name;
  Bytes line;
  Bytes encoded;
};
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeLineTest : public testing::TestWithParam<EncodeCase> {};

Bytes encoded_line(const Bytes& line) {
  Bytes out(codec::encoded_line_limit(line.size()));
  out.resize(codec::encode_line_into(line, out.data()));
  return out;
}

TEST_P(EncodeLineTest, WritesPieces) {
  EXPECT_EQ(encoded_line(GetParam().line), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EncodeLineTest,
    testing::Values(
        EncodeCase{"AllZeroRow", repeat(320, 0x00),
                   {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xC5, 0x00}},
        EncodeCase{"AllColour15Row", repeat(320, 0xFF),
                   {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC5, 0xFF}},
        // Bytes 0 to 80: all of plane 0 and the first byte of plane 1, one run.
        EncodeCase{"RunAcrossPlaneBoundary", concat({repeat(81, 0x11), repeat(239, 0x00)}),
                   {0xFF, 0x11, 0xD2, 0x11, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xF2, 0x00}},
        EncodeCase{"Run62", repeat(62, 0x07), {0xFE, 0x07}},
        EncodeCase{"Run63", repeat(63, 0x07), {0xFF, 0x07}},
        EncodeCase{"Run64", repeat(64, 0x07), {0xFF, 0x07, 0x07}},
        EncodeCase{"Run64HighByte", repeat(64, 0xC8), {0xFF, 0xC8, 0xC1, 0xC8}},
        EncodeCase{"Run126", repeat(126, 0x0A), {0xFF, 0x0A, 0xFF, 0x0A}},
        EncodeCase{"Run127", repeat(127, 0x0A), {0xFF, 0x0A, 0xFF, 0x0A, 0x0A}},
        EncodeCase{"TwoEqualBytes", {0x09, 0x09}, {0xC2, 0x09}},
        EncodeCase{"TwoEqualHighBytes", {0xD0, 0xD0}, {0xC2, 0xD0}},
        EncodeCase{"LoneC0", {0xC0}, {0xC1, 0xC0}},
        EncodeCase{"LoneFF", {0xFF}, {0xC1, 0xFF}},
        EncodeCase{"LoneBF", {0xBF}, {0xBF}},
        EncodeCase{"Lone00", {0x00}, {0x00}},
        EncodeCase{"LoneBytesBetweenOthers", {0x01, 0xC0, 0x01, 0x80, 0xFE}, {0x01, 0xC1, 0xC0, 0x01, 0x80, 0xC1, 0xFE}},
        EncodeCase{"InventedExample", {0x00, 0x00, 0x00, 0x05, 0xC7, 0xC7, 0xFF, 0x12, 0x34},
                   {0xC3, 0x00, 0x05, 0xC2, 0xC7, 0xC1, 0xFF, 0x12, 0x34}},
        EncodeCase{"Seventy00", repeat(70, 0x00), {0xFF, 0x00, 0xC7, 0x00}},
        EncodeCase{"SixtyFour05", repeat(64, 0x05), {0xFF, 0x05, 0x05}},
        EncodeCase{"Empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The encoder of one line into a buffer against the independent encoder, on lines
// where lone bytes, high bytes, pairs and long runs fall on and across the 8-byte
// steps that the encoder takes through lone bytes.
TEST(EncodeLineIntoTest, AgreesWithTheIndependentEncoder) {
  struct Shape {
    const char* name;
    Bytes line;
  };
  std::vector<Shape> shapes;
  for (const std::size_t n : {0u, 1u, 2u, 8u, 9u, 10u, 16u, 17u, 63u, 64u, 65u, 127u, 320u}) {
    Bytes lone(n), high(n), mixed(n);
    std::uint32_t state = 12345u + static_cast<std::uint32_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
      state = state * 1103515245u + 12345u;
      lone[i] = static_cast<std::uint8_t>(i * 37 + 11);         // no byte equals the next
      high[i] = static_cast<std::uint8_t>(0xC0 + (i % 2) * 7);  // all need a count
      mixed[i] = (state >> 28) < 3 && i > 0 ? mixed[i - 1] : static_cast<std::uint8_t>(state >> 20);
    }
    shapes.push_back({"lone", lone});
    shapes.push_back({"high", high});
    shapes.push_back({"mixed", mixed});
  }
  for (const std::size_t at : {0u, 6u, 7u, 8u, 15u, 16u}) {
    Bytes pair(40);
    for (std::size_t i = 0; i < pair.size(); ++i) pair[i] = static_cast<std::uint8_t>(i * 5 + 1);
    pair[at + 1] = pair[at];
    shapes.push_back({"pair", pair});
  }
  Bytes long_run(200, 0x44);
  for (std::size_t i = 0; i < 9; ++i) long_run[i] = static_cast<std::uint8_t>(0xF0 - i);
  shapes.push_back({"long_run", long_run});

  for (const auto& shape : shapes) {
    Bytes out(codec::encoded_line_limit(shape.line.size()) + 1, 0xEE);
    const std::size_t n = codec::encode_line_into(shape.line, out.data());
    ASSERT_LE(n, codec::encoded_line_limit(shape.line.size()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), testing_support::encode_lines({shape.line}))
        << shape.name << ", " << shape.line.size() << " bytes";
    EXPECT_EQ(out.back(), 0xEE) << shape.name << ": stored past the limit";
  }
}

}  // namespace

// The decoder that finds pieces 64 bytes at a time, alone and as the first path of
// the decoder of a byte source in memory, against the byte decoder, line after
// line, on streams where count bytes, their values and literals fall on and across
// the windows' edges: stretches of bytes of 0xC0 or more of every length up
// to two windows (which bytes of them are counts depends on the stretch's parity),
// counts of 0, runs longer than its 16-byte stores and runs carried past a line.
// It leaves what the byte decoder leaves, the bytes behind the line included; where
// it declines a line, the line needs bytes within a window of the end, and the bytes
// behind the line are as they were.
TEST(DecodeScanlineFastTest, AgreesWithTheByteDecoder) {
  struct Stream {
    const char* name;
    Bytes data;
  };
  std::vector<Stream> streams;
  std::uint32_t state = 2024u;
  const auto draw = [&state](std::uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  Bytes mixed, stretches, short_runs, long_runs, literals;
  for (int i = 0; i < 6000; ++i) mixed.push_back(static_cast<std::uint8_t>(draw(256)));
  for (std::uint8_t n = 1; n <= 130; ++n) {
    for (std::uint8_t k = 0; k < n; ++k) stretches.push_back(static_cast<std::uint8_t>(0xC0 + (k * 7 + n) % 64));
    stretches.push_back(static_cast<std::uint8_t>(n % 0xC0));
  }
  for (int i = 0; i < 6000; ++i) {
    // As the sample pattern is made: mostly lone bytes, lone high bytes with a count
    // of 1, now and then a short run.
    const std::uint32_t kind = draw(10);
    const auto value = static_cast<std::uint8_t>(draw(256));
    if (kind < 6 && value < 0xC0) {
      short_runs.push_back(value);
    } else {
      short_runs.push_back(static_cast<std::uint8_t>(0xC0 | (kind < 9 ? 1 : 2 + draw(13))));
      short_runs.push_back(value);
    }
  }
  for (int i = 0; i < 600; ++i) {
    const std::uint32_t kind = draw(4);
    long_runs.push_back(static_cast<std::uint8_t>(0xC0 | (kind == 0 ? 0 : kind == 1 ? 63 : 15 + draw(49))));
    long_runs.push_back(static_cast<std::uint8_t>(draw(256)));
    if (kind == 3) long_runs.push_back(static_cast<std::uint8_t>(draw(0xC0)));
  }
  for (int i = 0; i < 5000; ++i) literals.push_back(static_cast<std::uint8_t>(draw(0xC0)));
  streams = {{"mixed", mixed}, {"stretches", stretches}, {"short_runs", short_runs}, {"long_runs", long_runs},
             {"literals", literals}};

  for (const auto& stream : streams) {
    const Bytes& data = stream.data;
    for (const int length : {1, 3, 63, 64, 65, 320, 3936}) {
      SCOPED_TRACE(std::string(stream.name) + ", lines of " + std::to_string(length));
      std::size_t at = 0;  // the byte decoder's place; bytes past the data read as 0
      const auto next = [&]() -> std::uint8_t { return at < data.size() ? data[at++] : std::uint8_t{0}; };
      // Both buffers start alike, and every line leaves them alike, the 63 bytes
      // behind the line included.
      Bytes expected(static_cast<std::size_t>(length) + codec::kLongestPiece, 0xEE);
      Bytes line = expected, windowed = expected;
      codec::RleState byte_state, fast_state, windowed_state;
      std::size_t position = 0;
      // The decoder of a source that lends its bytes ahead, which takes either path
      // line by line.
      codec::DataBytes source{data};
      int fast_lines = 0;
      for (int y = 0; at < data.size(); ++y) {
        codec::decode_scanline(next, expected, length, byte_state);
        codec::decode_scanline(source, windowed, length, windowed_state);
        ASSERT_EQ(source.position, at) << "line " << y;
        ASSERT_EQ(windowed_state.carried, byte_state.carried) << "line " << y;
        ASSERT_EQ(windowed_state.last_byte, byte_state.last_byte) << "line " << y;
        ASSERT_EQ(windowed, expected) << "line " << y;
        const codec::RleState before = fast_state;
        const std::size_t from = position;
        const Bytes line_before = line;
        if (codec::decode_scanline_fast(data, position, line, length, fast_state)) {
          ++fast_lines;
          ASSERT_EQ(position, at) << "line " << y;
          ASSERT_EQ(fast_state.carried, byte_state.carried) << "line " << y;
          ASSERT_EQ(fast_state.last_byte, byte_state.last_byte) << "line " << y;
          ASSERT_EQ(line, expected) << "line " << y;
        } else {
          ASSERT_EQ(position, from) << "line " << y << ": declined, but moved on";
          ASSERT_EQ(fast_state.carried, before.carried);
          ASSERT_EQ(fast_state.last_byte, before.last_byte);
          ASSERT_TRUE(std::equal(line.begin() + length, line.end(), line_before.begin() + length))
              << "line " << y << ": declined, but changed the bytes behind the line";
          ASSERT_GT(at + codec::kFastWindow, data.size()) << "line " << y << " declined far from the end";
          position = at;
          fast_state = byte_state;
          line = expected;
        }
      }
      EXPECT_GT(fast_lines, 0);
    }
  }
}
