// Tests of the program's own display code: the mode set, the palette taken from a
// colormap, and the transfer of a scanline into display memory as whole plane rows.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "alzura/screen/display.h"
#include "alzura/screen/graphics.h"
#include "alzura/screen/video.h"
#include "screen_helpers.h"
#include "support/pcx_reference.h"
#include "support/pictures.h"

namespace {

using screen::Rgb;
using screen_testing::fill_plane;
using screen_testing::DisplayTest;
using testing_support::paint;

// ---------------------------------------------------------------------------
// modovideo

class ModovideoTest : public DisplayTest {};

// The mode is given in decimal: 18 is 12h. The screen, the map mask and a palette register are
// changed first, so the call must do a full mode set and not just store the number.
TEST_F(ModovideoTest, EighteenSetsTheGraphicsModeWithAClearedScreen) {
  paint(display.memory, [](int x, int y) { return (x + 2 * y) % 16; });
  display.map_mask = 0x01;
  display.palette_registers[2] = 0x3F;
  screen::modovideo(display, 18);
  EXPECT_EQ(display.video_mode, 0x12);
  EXPECT_EQ(display.map_mask, 0x0F);
  EXPECT_EQ(display.palette_registers, screen::kDefaultPaletteRegisters);
  const auto pixels = testing_support::pixels_of(display.memory);
  for (std::size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], 0) << "pixel " << i;
}

TEST_F(ModovideoTest, UsesOnlyTheLowEightBits) {
  // The high byte 01h is dropped and 12h is left, the same mode as 18.
  screen::modovideo(display, 0x0112);
  EXPECT_EQ(display.video_mode, 0x12);
}

// ---------------------------------------------------------------------------
// ponpaleta

// A colormap whose 16 entries all differ, in red, green and blue.
std::array<std::uint8_t, 48> distinct_colormap() {
  std::array<std::uint8_t, 48> map{};
  for (int i = 0; i < 16; ++i) {
    // Red climbs from 3 to 243, green falls from 255 to 15 and blue climbs from 128 to 248, so
    // nothing wraps in 8 bits. Entries still differ after the shift by two, where red becomes 4 *
    // i, green 63 - 4 * i and blue 32 + 2 * i.
    map[3 * i] = static_cast<std::uint8_t>(16 * i + 3);
    map[3 * i + 1] = static_cast<std::uint8_t>(255 - 16 * i);
    map[3 * i + 2] = static_cast<std::uint8_t>(8 * i + 128);
  }
  return map;
}

class PonpaletaTest : public DisplayTest {};

TEST_F(PonpaletaTest, LoadsRegistersZeroToFifteenThenOverscanZero) {
  // The mode set leaves 14h in register 6 and 38h to 3Fh in registers 8 to 15, so the plain count
  // expected below can only come from ponpaleta.
  screen::bios_set_mode(display, 0x12);
  screen::ponpaleta(display, distinct_colormap());
  const std::array<std::uint8_t, 17> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
  EXPECT_EQ(display.palette_registers, expected);
}

TEST_F(PonpaletaTest, ShiftsEachComponentRightByTwo) {
  auto map = distinct_colormap();
  // Entry 6 starts at byte 3 * 6 = 18. The three values try the range of the shift: 255 becomes
  // 63, 128 becomes 32 and 3 becomes 0.
  map[18] = 255;  // entry 6
  map[19] = 128;
  map[20] = 3;
  screen::ponpaleta(display, map);
  EXPECT_EQ(display.dac[6], (Rgb{63, 32, 0}));
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(display.dac[i].r, map[3 * i] >> 2);
    EXPECT_EQ(display.dac[i].g, map[3 * i + 1] >> 2);
    EXPECT_EQ(display.dac[i].b, map[3 * i + 2] >> 2);
  }
}

TEST_F(PonpaletaTest, LoadsOnlyTheFirstSixteenDacRegisters) {
  screen::ponpaleta(display, distinct_colormap());
  // The colormap has 16 entries, so DAC registers 16 to 255 must still hold what a new State has.
  for (std::size_t i = 16; i < 256; ++i) ASSERT_EQ(display.dac[i], screen::default_dac()[i]) << i;
}

TEST_F(PonpaletaTest, PixelValueSixShowsColormapEntrySix) {
  screen::bios_set_mode(display, 0x12);
  screen::putpixel(display, 33, 44, 6);
  auto map = distinct_colormap();
  map[18] = 255;
  map[19] = 128;
  map[20] = 3;
  screen::ponpaleta(display, map);
  // Follows one pixel from display memory through palette register 6 to the DAC. If ponpaleta
  // loaded the DAC but left register 6 at 14h, the pixel would show DAC register 14h and not entry
  // 6.
  EXPECT_EQ(screen::shown_colour(display, static_cast<std::uint8_t>(screen::getpixel(display, 33, 44))), (Rgb{63, 32, 0}));
  for (std::uint8_t i = 0; i < 16; ++i) {
    // Shifting promotes to int, and brace initialisation does not allow narrowing back, hence the
    // casts.
    const Rgb expected{static_cast<std::uint8_t>(map[3 * i] >> 2), static_cast<std::uint8_t>(map[3 * i + 1] >> 2),
                       static_cast<std::uint8_t>(map[3 * i + 2] >> 2)};
    EXPECT_EQ(screen::shown_colour(display, i), expected) << "pixel value " << int{i};
  }
}

TEST_F(PonpaletaTest, ChangesNoPixel) {
  paint(display.memory, [](int x, int y) { return (x * 5 + y) % 16; });
  // The pixels are read before and after, since a palette change must alter only how pixel values
  // show and never the values themselves.
  const auto before = testing_support::pixels_of(display.memory);
  screen::ponpaleta(display, distinct_colormap());
  EXPECT_EQ(testing_support::pixels_of(display.memory), before);
}

// ---------------------------------------------------------------------------
// volcarlinea

// Scanline bytes that differ from plane to plane and from byte to byte, so swapped
// planes or shifted bytes show. Bit 0 is always set, so any mask below FFh shows.
std::vector<std::uint8_t> asymmetric_scanline(int bytes_per_line) {
  // Four planes stored one after another, followed by 80 further bytes, the same layout the other
  // tests build with resize.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(4 * bytes_per_line + 80));
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    // Each byte adds 29 and each plane a further 71, modulo 256. With 14 bytes a plane, plane 0
    // starts with 5Bh and plane 1 with 37h, so reading from the wrong plane start gives a
    // different value.
    buffer[i] = static_cast<std::uint8_t>((i * 29 + (i / static_cast<std::size_t>(bytes_per_line)) * 71 + 0x5A) | 1);
  }
  return buffer;
}

// Every byte of plane p starts as kPrefill[p]: colour 1001b, different in each plane.
constexpr std::array<std::uint8_t, 4> kPrefill = {0xFF, 0x00, 0x00, 0xFF};

// Fills the screen with colour 9, so bytes the transfer must leave alone can be told from bytes
// set to zero.
void prefill_screen(screen::State& display) {
  for (int p = 0; p < 4; ++p) fill_plane(display, p, kPrefill[p]);
}

struct TransferCase {
  const char* name;
  std::int16_t row;
  // Both ends are included, so the width is xmax - xmin + 1: 0 to 99 is 100 pixels.
  std::int16_t xmin, xmax, bytes_per_line;
  int copied;         // bytes copied into each plane row
  std::uint8_t mask;  // applied to the last copied byte
};

void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

class VolcarlineaTest : public DisplayTest, public testing::WithParamInterface<TransferCase> {};

TEST_P(VolcarlineaTest, CopiesWholePlaneRowsFromColumnZero) {
  const auto& c = GetParam();
  prefill_screen(display);
  // The transfer must choose its own planes and write mode. If it kept this mask, planes 1 to 3
  // would never receive their rows.
  display.map_mask = 0x01;
  display.controller_mode = 0x03;
  auto buffer = asymmetric_scanline(c.bytes_per_line);
  const auto before = buffer;
  screen::volcarlinea(display, c.row, buffer, screen::LineGeometry{c.xmin, c.xmax, 4, c.bytes_per_line});

  const bool on_screen = c.row >= 0 && c.row < 480;
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE("plane " + std::to_string(p));
    // Plane p begins at p * bytes_per_line, even where fewer bytes are copied: with 14 bytes a
    // line and 13 copied, plane 1 starts at byte 14.
    const std::size_t base = static_cast<std::size_t>(p * c.bytes_per_line);
    // All 480 rows are compared, so a transfer that runs on into the next row, or writes anything
    // for a row off the screen, fails.
    for (int y = 0; y < 480; ++y) {
      for (int i = 0; i < 80; ++i) {
        std::uint8_t expected = kPrefill[p];
        if (on_screen && y == c.row && i < c.copied) {
          expected = before[base + static_cast<std::size_t>(i)];
          // The mask applies to the last copied byte only; the ones before it arrive unchanged.
          if (i == c.copied - 1) expected &= c.mask;
        }
        ASSERT_EQ(screen::plane_byte(display, p, static_cast<std::size_t>(y * 80 + i)), expected)
            << "row " << y << " byte " << i;
      }
    }
  }

  // The mask lands in the scanline buffer too, in the last copied byte of each plane.
  auto expected_buffer = before;
  // For a row off the screen the buffer stays as it was. The test for copied above 0 also keeps
  // the index valid, as plane 0 would otherwise use byte -1.
  if (on_screen && c.copied > 0) {
    for (int p = 0; p < 4; ++p) expected_buffer[static_cast<std::size_t>(p * c.bytes_per_line + c.copied - 1)] &= c.mask;
  }
  EXPECT_EQ(buffer, expected_buffer);

  if (on_screen) {
    EXPECT_EQ(display.map_mask, 0x0F) << "the pixel operations need every plane";
    EXPECT_EQ(display.controller_mode, 0x00);
  }
}

// Copied bytes are the width divided by 8, rounded up and limited to 80; the mask keeps the pixels
// used in the last byte. Width 100 is 12 bytes and 4 pixels, so 13 and F0h; width 631 leaves 7
// pixels, so 79 and FEh. Widths 633 to 639 are the exception: 80 bytes with no masking. Columns 50
// to 149 give the same result as 0 to 99, since xmin affects only the width. Width 0 and below
// copy nothing.
INSTANTIATE_TEST_SUITE_P(
    Geometries, VolcarlineaTest,
    testing::Values(
        TransferCase{"FullWidth", 7, 0, 639, 80, 80, 0xFF},
        TransferCase{"FullWidthTopRow", 0, 0, 639, 80, 80, 0xFF},
        TransferCase{"FullWidthBottomRow", 479, 0, 639, 80, 80, 0xFF},
        TransferCase{"RowAboveTheScreen", -1, 0, 639, 80, 0, 0xFF},
        TransferCase{"RowBelowTheScreen", 480, 0, 639, 80, 0, 0xFF},
        TransferCase{"Width100", 12, 0, 99, 14, 13, 0xF0},
        TransferCase{"Width636", 3, 0, 635, 80, 80, 0xFF},
        TransferCase{"Width633", 3, 0, 632, 80, 80, 0xFF},
        TransferCase{"Width634", 3, 0, 633, 80, 80, 0xFF},
        TransferCase{"Width635", 3, 0, 634, 80, 80, 0xFF},
        TransferCase{"Width637", 3, 0, 636, 80, 80, 0xFF},
        TransferCase{"Width638", 3, 0, 637, 80, 80, 0xFF},
        TransferCase{"Width639", 3, 0, 638, 80, 80, 0xFF},
        TransferCase{"Width632", 3, 0, 631, 80, 79, 0xFF},
        TransferCase{"Width631", 3, 0, 630, 80, 79, 0xFE},
        TransferCase{"Width800", 100, 0, 799, 100, 80, 0xFF},
        TransferCase{"OffsetWidth640", 200, 100, 739, 80, 80, 0xFF},
        TransferCase{"OffsetWidth100", 200, 50, 149, 14, 13, 0xF0},
        TransferCase{"Width1", 9, 0, 0, 2, 1, 0x80},
        TransferCase{"Width2", 9, 0, 1, 2, 1, 0xC0},
        TransferCase{"Width7", 9, 0, 6, 2, 1, 0xFE},
        TransferCase{"Width8", 9, 0, 7, 2, 1, 0xFF},
        TransferCase{"Width9", 9, 0, 8, 2, 2, 0x80},
        TransferCase{"Width0", 9, 5, 4, 2, 0, 0xFF},
        TransferCase{"NegativeWidth", 9, 20, 4, 2, 0, 0xFF}),
    [](const auto& info) { return std::string(info.param.name); });

class VolcarlineaPixelsTest : public DisplayTest {};

// A 100-pixel scanline of 14 bytes a plane whose file stores colour 15 past the width.
TEST_F(VolcarlineaPixelsTest, MaskedTailBecomesZeroAndTheRestOfTheRowKeepsItsColour) {
  auto colour_at = [](int x) { return x < 100 ? (x * 7 + 3) % 16 : 15; };
  auto buffer = testing_support::planes_of_row(14, colour_at);
  // Lengthens the 56 plane bytes to 136; resize fills the added bytes with zero.
  buffer.resize(4 * 14 + 80);
  // The row starts in colour 9, so columns the transfer does not reach can be told from columns it
  // writes as zero.
  for (int x = 0; x < 640; ++x) screen::putpixel(display, x, 5, 9);
  screen::volcarlinea(display, 5, buffer, screen::LineGeometry{0, 99, 4, 14});
  for (int x = 0; x < 100; ++x) ASSERT_EQ(screen::getpixel(display, x, 5), colour_at(x)) << "x " << x;
  // Thirteen bytes cover columns 0 to 103. Mask F0h clears the last four of them, although the
  // file has colour 15 there.
  for (int x = 100; x < 104; ++x) EXPECT_EQ(screen::getpixel(display, x, 5), 0) << "x " << x;
  // The fourteenth byte of each plane is not copied, so the old colour stays from column 104 on.
  for (int x = 104; x < 640; ++x) ASSERT_EQ(screen::getpixel(display, x, 5), 9) << "x " << x;
}

TEST_F(VolcarlineaPixelsTest, Width636ShowsTheBitsStoredPastTheWidth) {
  // Columns 636 to 639 hold colours 10 to 13 in the file. Width 636 ends inside the last byte of
  // the row, which is copied unmasked, so these four colours must appear.
  auto colour_at = [](int x) { return x < 636 ? x % 16 : 10 + (x - 636); };
  auto buffer = testing_support::planes_of_row(80, colour_at);
  buffer.resize(4 * 80 + 80);
  screen::volcarlinea(display, 0, buffer, screen::LineGeometry{0, 635, 4, 80});
  for (int x = 0; x < 640; ++x) ASSERT_EQ(screen::getpixel(display, x, 0), colour_at(x)) << "x " << x;
}

TEST_F(VolcarlineaPixelsTest, PlanesStartAtMultiplesOfBytesPerLine) {
  // Width 800, 100 bytes a plane: pixel x of the file shows at column x up to 639.
  auto colour_at = [](int x) { return x < 640 ? (x / 3) % 16 : 15 - (x % 16); };
  // With 100 bytes a plane, 80 are shown and 20 skipped. Stepping through the buffer by 80 would
  // take plane 1 from the end of plane 0 and mix up the colours.
  auto buffer = testing_support::planes_of_row(100, colour_at);
  buffer.resize(4 * 100 + 80);
  screen::volcarlinea(display, 479, buffer, screen::LineGeometry{0, 799, 4, 100});
  for (int x = 0; x < 640; ++x) ASSERT_EQ(screen::getpixel(display, x, 479), colour_at(x)) << "x " << x;
}

TEST_F(VolcarlineaPixelsTest, FullRowOfAnAsymmetricShape) {
  // Colours whose planes all differ: bit p of the colour is a different stripe per plane.
  auto colour_at = [](int x) { return ((x / 3) & 1) | (((x / 5) & 1) << 1) | (((x / 7) & 1) << 2) | (((x / 11) & 1) << 3); };
  // The stripes are 3, 5, 7 and 11 pixels wide for planes 0 to 3, so two swapped planes or a row
  // shifted by a pixel would change the colours.
  auto buffer = testing_support::planes_of_row(80, colour_at);
  buffer.resize(4 * 80 + 80);
  screen::volcarlinea(display, 321, buffer, screen::LineGeometry{0, 639, 4, 80});
  for (int x = 0; x < 640; ++x) ASSERT_EQ(screen::getpixel(display, x, 321), colour_at(x)) << "x " << x;
  // The rows above and below must stay zero, which catches a wrong row offset or a copy longer
  // than 80 bytes.
  for (int x = 0; x < 640; ++x) ASSERT_EQ(screen::getpixel(display, x, 320), 0) << "x " << x;
  for (int x = 0; x < 640; ++x) ASSERT_EQ(screen::getpixel(display, x, 322), 0) << "x " << x;
}

TEST_F(VolcarlineaPixelsTest, BitStringPlanesLandInTheirPlanes) {
  // Width 10, 2 bytes a plane: pixel 0 colour 1, pixel 1 colour 2, pixel 2 colour 4,
  // pixel 3 colour 8, pixel 9 colour 15; bits past pixel 9 are set in the file.
  auto buffer = testing_support::bits(
      "10000000 01111111"    // plane 0
      "01000000 01111111"    // plane 1
      "00100000 01111111"    // plane 2
      "00010000 01111111");  // plane 3
  buffer.resize(4 * 2 + 80);
  // Width 10 takes 2 bytes a plane, with 2 pixels used in the second, so its mask is C0h.
  screen::volcarlinea(display, 1, buffer, screen::LineGeometry{0, 9, 4, 2});
  // Pixel 9 has its bit set in all four planes and reads 15. Pixels 10 to 15 are set in the file
  // too, but the mask turns them to zero.
  const int expected[16] = {1, 2, 4, 8, 0, 0, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0};
  for (int x = 0; x < 16; ++x) EXPECT_EQ(screen::getpixel(display, x, 1), expected[x]) << "x " << x;
  // Bytes 1, 3, 5 and 7 are the second byte of each plane. The mask is applied in the buffer
  // itself: 7Fh & C0h = 40h, so a caller that uses the buffer again finds the tail already
  // cleared.
  EXPECT_EQ(buffer[1], 0x40);
  EXPECT_EQ(buffer[3], 0x40);
  EXPECT_EQ(buffer[5], 0x40);
  EXPECT_EQ(buffer[7], 0x40);
}

}  // namespace
