// The writer: the plane bytes of a screen row, block output, and the bytes it writes (the header with the data's geometry, then 480
// scanlines encoded each on its own).
#include "alzura/pcx/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "alzura/pcx/file_state.h"
#include "pcx_helpers.h"
#include "support/fixtures.h"
#include "support/pcx_reference.h"
#include "support/pictures.h"

namespace {

using pcx_testing::Bytes;
using pcx_testing::concat;
using pcx_testing::pattern;
using pcx_testing::repeat;
using testing_support::bits;
using testing_support::encode_lines;
using testing_support::header_bytes;
using testing_support::HeaderFields;
using testing_support::paint;
using testing_support::planes_of_row;

// ---------------------------------------------------------------------------
// Row planes

class LineaplanosTest : public pcx_testing::PcxTest {};

// Pixel 8i + j goes into bit 7 - j of byte i of each plane p that has bit p of its colour.
TEST_F(LineaplanosTest, PutsEachPixelInItsPlaneBit) {
  paint(display.memory, [](int, int y) { return y == 7 ? 0 : 15; });  // rows around it full
  // Colours 1, 2, 4 and 8 each light one plane, so a swapped plane order shows; colour 15 lights
  // all four. The last two reach the end of the row: 630 = 8 * 78 + 6 is bit 1 of byte 78 in
  // planes 0 and 1, and 639 = 8 * 79 + 7 is bit 0 of byte 79 in planes 0 and 2.
  const struct {
    int x, colour;
  } pixels[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {9, 15}, {630, 3}, {639, 5}};
  for (const auto& p : pixels) display.memory.put(p.x, 7, p.colour);
  // Stale ones in the buffer show up if the call only sets bits and does not also clear the bits
  // of dark pixels.
  pcx_state.scanline.fill(0xFF);

  pcx::lineaplanos(pcx_state, display.memory, 7);

  // Builds the 80 bytes expected of one plane: two given bytes, 76 zero bytes for the untouched
  // pixels 16 to 623, then bytes 78 and 79.
  auto plane = [&](const std::string& b0, const std::string& b1, const std::string& b78, const std::string& b79) {
    std::string text = b0 + " " + b1 + " ";
    for (int i = 2; i < 78; ++i) text += "00000000 ";
    return bits(text + b78 + " " + b79);
  };
  EXPECT_EQ(Bytes(pcx_state.scanline.begin(), pcx_state.scanline.begin() + 80),
            plane("10000000", "01000000", "00000010", "00000001"));
  EXPECT_EQ(Bytes(pcx_state.scanline.begin() + 80, pcx_state.scanline.begin() + 160),
            plane("01000000", "01000000", "00000010", "00000000"));
  EXPECT_EQ(Bytes(pcx_state.scanline.begin() + 160, pcx_state.scanline.begin() + 240),
            plane("00100000", "01000000", "00000000", "00000001"));
  EXPECT_EQ(Bytes(pcx_state.scanline.begin() + 240, pcx_state.scanline.begin() + 320),
            plane("00010000", "01000000", "00000000", "00000000"));
}

TEST_F(LineaplanosTest, MatchesThePlaneLayoutOnEveryRowOfAPicture) {
  paint(display.memory, pattern);
  for (int row : {0, 1, 240, 478, 479}) {
    SCOPED_TRACE("row " + std::to_string(row));
    // The scanline is not reset between rows, so bits left over from the previous row would also
    // fail the comparison.
    pcx::lineaplanos(pcx_state, display.memory, row);
    EXPECT_EQ(Bytes(pcx_state.scanline.begin(), pcx_state.scanline.begin() + 320),
              planes_of_row(80, [row](int x) { return pattern(x, row); }));
  }
}

// ---------------------------------------------------------------------------
// Block output

class EscribebyteTest : public pcx_testing::PcxTest {};

// Output is deferred: filling the block sends nothing, and only the next byte pushes the full
// block out before taking its first place.
TEST_F(EscribebyteTest, WritesTheBlockWhenAByteArrivesForAFullBuffer) {
  pcx_state.block_position = 0;
  Bytes sent;
  for (std::size_t i = 0; i < pcx::kBlockSize; ++i) {
    // The values wrap at 256, and since 13 is odd they repeat only after 256 bytes, so a lost or
    // shifted byte changes the sequence.
    sent.push_back(static_cast<std::uint8_t>(i * 13 + 5));
    pcx::escribebyte(pcx_state, sent.back());
  }
  EXPECT_EQ(pcx_state.output.size(), 0u) << "the buffer was written when it filled";
  EXPECT_EQ(pcx_state.block_position, pcx::kBlockSize);

  // This byte stays in the block and is not yet in the output, which is why the output still
  // equals the bytes sent before it.
  pcx::escribebyte(pcx_state, 0x77);
  EXPECT_EQ(pcx_state.output, sent);
  EXPECT_EQ(pcx_state.block_position, 1);
  EXPECT_EQ(pcx_state.block[0], 0x77);
}

// ---------------------------------------------------------------------------
// The stream written

class WriteStreamTest : public pcx_testing::PcxTest {};

// A scanline of 320 zero bytes: a count byte is 0xC0 plus a run length of at most 63, so five runs
// of 63 make 315 and 0xC5 covers the remaining 5.
const Bytes kZeroLine = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xC5, 0x00};

TEST_F(WriteStreamTest, AllZeroScreenIs5888Bytes) {
  const Bytes header = header_bytes({});
  set_current_header(header);
  const Bytes file = write_to_memory();
  // 128 header bytes plus 480 rows of 12 bytes. The size must hold before the loop forms iterators
  // into the file.
  ASSERT_EQ(file.size(), 5888u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 128), header);
  for (int row = 0; row < 480; ++row) {
    const auto at = file.begin() + 128 + 12 * row;
    ASSERT_EQ(Bytes(at, at + 12), kZeroLine) << "row " << row;
  }
}

// Rows come in pairs of one colour; the last byte of a row equals the first of the
// next, yet every row is encoded on its own.
TEST_F(WriteStreamTest, RunsNeverCrossScanlines) {
  set_current_header(header_bytes({}));
  // Colours 0 and 15 have the same byte in all four planes, so rows 0 and 1 are 640 equal bytes in
  // a row, which an encoder that ignored row ends would join.
  const auto colour = [](int, int y) { return (y / 2) % 16; };
  paint(display.memory, colour);
  std::vector<Bytes> lines;
  for (int y = 0; y < 480; ++y) lines.push_back(planes_of_row(80, [&](int x) { return colour(x, y); }));
  const Bytes file = write_to_memory();
  // Rows 0 and 1 take 12 bytes each, so row 2, the first of colour 1, starts 24 bytes after the
  // header. Its 80 bytes of FF split into 63 + 17 (0xD1), and its 240 zeros into 3 * 63 + 51
  // (0xF3).
  EXPECT_EQ(Bytes(file.begin() + 128, file.end()), encode_lines(lines));
  // Colour 1: plane 0 all FF, planes 1 to 3 all 00 in one run of 240.
  EXPECT_EQ(Bytes(file.begin() + 128 + 24, file.begin() + 128 + 24 + 12),
            (Bytes{0xFF, 0xFF, 0xD1, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xF3, 0x00}));
}

TEST_F(WriteStreamTest, ScanlinesMatchThePictureAndLeaveItUnchanged) {
  set_current_header(header_bytes({}));
  paint(display.memory, pattern);
  const auto pixels = testing_support::pixels_of(display.memory);
  std::vector<Bytes> lines;
  for (int y = 0; y < 480; ++y) lines.push_back(planes_of_row(80, [&](int x) { return pattern(x, y); }));
  const Bytes file = write_to_memory();
  EXPECT_EQ(Bytes(file.begin() + 128, file.end()), encode_lines(lines));
  // Comparing inside EXPECT_TRUE keeps a failure from printing both whole pictures.
  EXPECT_TRUE(testing_support::pixels_of(display.memory) == pixels) << "the screen picture changed";
}

struct GeometryCase {
  const char* name;
  HeaderFields fields;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GeometryCase; otherwise failures show the raw bytes of the struct.
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class WriteStreamHeaderTest : public pcx_testing::PcxTest,
                              public testing::WithParamInterface<GeometryCase> {};

// The data always describe 640x480 pixels in 80-byte planes, so the header written
// says so; every other byte of the current header is written as it is.
TEST_P(WriteStreamHeaderTest, WritesCurrentHeaderWithTheDataGeometry) {
  Bytes header = header_bytes(GetParam().fields);
  // Together with the next two loops this gives nonzero values to bytes outside the geometry, so
  // one that the writer cleared or replaced would differ. Bytes 0 to 3 and 65 keep what
  // header_bytes put there.
  for (std::size_t i : {12u, 13u, 14u, 15u, 64u}) header[i] = static_cast<std::uint8_t>(0x40 + i);
  for (std::size_t i = 16; i < 64; ++i) header[i] = static_cast<std::uint8_t>(i * 3);
  for (std::size_t i = 68; i < 128; ++i) header[i] = static_cast<std::uint8_t>(0xA0 ^ i);
  set_current_header(header);

  const Bytes file = write_to_memory();

  Bytes expected = header;
  // Four 16-bit words, low byte first, for bytes 4 to 11: 639 is 0x027F and 479 is 0x01DF.
  const Bytes geometry = {0x00, 0x00, 0x00, 0x00, 0x7F, 0x02, 0xDF, 0x01};  // 0, 0, 639, 479
  std::copy(geometry.begin(), geometry.end(), expected.begin() + 4);
  expected[66] = 0x50;  // 80 bytes a plane
  expected[67] = 0x00;
  ASSERT_GE(file.size(), 128u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 128), expected);
  // Nothing was painted, so the size is that of the all-zero screen in every case: a header of 400
  // lines still gets 480 rows.
  EXPECT_EQ(file.size(), 5888u);
  // The geometry is replaced only in the bytes written, not in the header held in memory.
  EXPECT_EQ(current_header(), header)
      << "the current header changed";
}

INSTANTIATE_TEST_SUITE_P(
    Headers, WriteStreamHeaderTest,
    testing::Values(GeometryCase{"Picture640x480", {}},
                    GeometryCase{"Lines0To399", {.version = 5, .ymax = 399}},
                    GeometryCase{"Xmin100ToXmax739", {.version = 3, .xmin = 100, .xmax = 739}},
                    GeometryCase{"Width320", {.version = 2, .xmax = 319, .bytes_per_line = 40}},
                    GeometryCase{"LinesMinus100To300", {.version = 0, .ymin = -100, .ymax = 300}},
                    GeometryCase{"Width800", {.xmax = 799, .bytes_per_line = 100}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
