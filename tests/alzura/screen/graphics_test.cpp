// Tests of the graphics services: result codes and their texts, start and end of
// graphics, and the pixel operations over the four bit planes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "alzura/screen/display.h"
#include "alzura/screen/graphics.h"
#include "screen_helpers.h"
#include "support/pictures.h"

namespace {

using screen_testing::fill_plane;
using screen_testing::DisplayTest;
using testing_support::paint;

// ---------------------------------------------------------------------------
// grapherrormsg

struct MessageCase {
  const char* name;
  int code;
  const char* text;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

// Each case runs as a test of its own; the display of the fixture plays no part, since
// grapherrormsg takes nothing but the code.
class GrapherrormsgTest : public DisplayTest, public testing::WithParamInterface<MessageCase> {};

TEST_P(GrapherrormsgTest, GivesTheTextOfTheCode) {
  EXPECT_EQ(screen::grapherrormsg(GetParam().code), GetParam().text);
}

// Codes 0 to -18 have their own text, except -15. Any other code tried here is printed as an
// unsigned 16-bit number: -15 gives 65536 - 15 = 65521, -1000 gives 64536 and -32768 gives 32768,
// while 5 stays 5. The driver texts carry the file name EGAVGA.BGI; in the font texts the
// parentheses stay empty.
INSTANTIATE_TEST_SUITE_P(
    Codes, GrapherrormsgTest,
    testing::Values(
        MessageCase{"NoError", 0, "No error"},
        MessageCase{"NotInstalled", -1, "(BGI) graphics not installed"},
        MessageCase{"NotDetected", -2, "Graphics hardware not detected"},
        MessageCase{"DriverFileNotFound", -3, "Device driver file not found (EGAVGA.BGI)"},
        MessageCase{"InvalidDriverFile", -4, "Invalid device driver file (EGAVGA.BGI)"},
        MessageCase{"NoMemoryForDriver", -5, "Not enough memory to load driver"},
        MessageCase{"ScanFill", -6, "Out of memory in scan fill"},
        MessageCase{"FloodFill", -7, "Out of memory in flood fill"},
        MessageCase{"FontFileNotFound", -8, "Font file not found ()"},
        MessageCase{"NoMemoryForFont", -9, "Not enough memory to load font"},
        MessageCase{"InvalidMode", -10, "Invalid graphics mode for selected driver"},
        MessageCase{"GraphicsError", -11, "Graphics error"},
        MessageCase{"IoError", -12, "Graphics I/O error"},
        MessageCase{"InvalidFontFile", -13, "Invalid font file ()"},
        MessageCase{"InvalidFontNumber", -14, "Invalid font number"},
        MessageCase{"FifteenIsUnknown", -15, "Graphics error (65521)"},
        MessageCase{"PrinterInitialize", -16, "Invalid Printer Initialize"},
        MessageCase{"PrinterModule", -17, "Printer Module Not Linked"},
        MessageCase{"FileVersion", -18, "Invalid File Version Number"},
        MessageCase{"BelowTheTable", -19, "Graphics error (65517)"},
        MessageCase{"PositiveFive", 5, "Graphics error (5)"},
        MessageCase{"PositiveOne", 1, "Graphics error (1)"},
        MessageCase{"LowestSixteenBit", -32768, "Graphics error (32768)"},
        MessageCase{"MinusOneThousand", -1000, "Graphics error (64536)"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// graphresult, registerbgidriver, initgraph, closegraph

class InitgraphTest : public DisplayTest {};

TEST_F(InitgraphTest, FailsWithoutARegisteredDriver) {
  // A marker byte: a start that cleared display memory before it looked for the driver would wipe
  // it.
  screen::set_plane_byte(display, 1, 123, 0x5A);
  // initgraph reads this variable and writes it back: the request to detect goes in, and a driver
  // number or a negative error code comes out.
  int driver = screen::kDetect;
  int mode = 0;
  screen::initgraph(display, &driver, &mode, "");
  EXPECT_LT(driver, 0);
  // graphresult may be read once per failure, because reading it sets the stored code back to
  // grOk.
  EXPECT_LT(screen::graphresult(display), 0);
  EXPECT_FALSE(display.graphics.active);
  EXPECT_EQ(display.video_mode, screen::kTextMode);
  EXPECT_EQ(screen::plane_byte(display, 1, 123), 0x5A) << "a failed start leaves display memory alone";
}

TEST_F(InitgraphTest, GraphresultResetsToZeroAfterReading) {
  int driver = screen::kDetect;
  int mode = 0;
  screen::initgraph(display, &driver, &mode, "");
  // Kept in a variable because the call itself clears the code; a second call would no longer see
  // the failure.
  const int first = screen::graphresult(display);
  EXPECT_NE(first, screen::grOk);
  EXPECT_EQ(screen::graphresult(display), screen::grOk);
  EXPECT_EQ(screen::graphresult(display), screen::grOk);
}

// A new State has no error pending, so callers need not clear the result before their first
// graphics call.
TEST_F(InitgraphTest, GraphresultIsZeroBeforeAnyCall) { EXPECT_EQ(screen::graphresult(display), screen::grOk); }

// A successful registration reports through its return value, zero or above, and leaves the stored
// result at grOk.
TEST_F(InitgraphTest, RegisteringTheLinkedDriverGivesANonNegativeNumber) {
  EXPECT_GE(screen::registerbgidriver(display, screen::EGAVGA), 0);
  EXPECT_EQ(screen::graphresult(display), screen::grOk);
}

TEST_F(InitgraphTest, RegisteringAnUnknownDriverIsAnError) {
  const screen::Driver other{"OTHER.BGI"};
  const int result = screen::registerbgidriver(display, other);
  EXPECT_LT(result, 0);
  // The error is reported twice, as the return value and as the stored result, with the same code.
  // This read also resets the stored result before initgraph runs.
  EXPECT_EQ(screen::graphresult(display), result);
  int driver = screen::kDetect;
  int mode = 0;
  screen::initgraph(display, &driver, &mode, "");
  // The test looks at driver here and not at graphresult, since a refused registration must still
  // make the later start fail.
  EXPECT_LT(driver, 0) << "an unknown driver does not count as registered";
}

TEST_F(InitgraphTest, StartsTheVgaHighModeWithEveryPixelZero) {
  // Display memory and map mask are dirtied first. A5h sets pixels in every plane, so a start that
  // did not clear all four would leave pixels other than zero.
  for (int p = 0; p < 4; ++p) fill_plane(display, p, 0xA5);
  display.map_mask = 0x03;
  // ASSERT, because without a registered driver the start fails and every check after it would
  // fail for the same reason.
  ASSERT_GE(screen::registerbgidriver(display, screen::EGAVGA), 0);
  int driver = screen::kDetect;
  int mode = 0;
  screen::initgraph(display, &driver, &mode, "");
  EXPECT_EQ(screen::graphresult(display), screen::grOk);
  // The detect request has been replaced by the driver and mode in use, 9 and 2, which go with
  // video mode 12h.
  EXPECT_EQ(driver, 9);
  EXPECT_EQ(mode, 2);
  EXPECT_TRUE(display.graphics.active);
  EXPECT_EQ(display.video_mode, 0x12);
  EXPECT_EQ(display.map_mask, 0x0F) << "putpixel needs every plane enabled";
  const auto pixels = testing_support::pixels_of(display.memory);
  // The pixels come row by row, 640 to a row, so index 1283 is reported as pixel (3, 2).
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_EQ(pixels[i], 0) << "pixel (" << i % 640 << ", " << i / 640 << ")";
  }
}

TEST_F(InitgraphTest, ClosegraphRestoresTheTextModeInForceAtTheStart) {
  // Had the test kept the starting mode, a closegraph that went back to a fixed kTextMode would
  // pass too. With 07h the mode must be saved by initgraph and put back.
  display.video_mode = 0x07;  // not the usual colour text mode
  ASSERT_GE(screen::registerbgidriver(display, screen::EGAVGA), 0);
  int driver = screen::kDetect;
  int mode = 0;
  screen::initgraph(display, &driver, &mode, "");
  ASSERT_EQ(screen::graphresult(display), screen::grOk);
  ASSERT_EQ(display.video_mode, 0x12);
  screen::closegraph(display);
  EXPECT_EQ(display.video_mode, 0x07);
  EXPECT_FALSE(display.graphics.active);
}

TEST_F(InitgraphTest, AdapterFailureFailsThatStartWithItsCode) {
  ASSERT_GE(screen::registerbgidriver(display, screen::EGAVGA), 0);

  int driver = screen::kDetect;
  int mode = 0;
  // The last argument stands for a failure code from the adapter. With the driver registered, this
  // code alone makes the start fail, and it comes back in both driver and graphresult.
  screen::initgraph(display, &driver, &mode, "", -2);
  EXPECT_EQ(driver, -2);
  EXPECT_EQ(screen::graphresult(display), -2);
  EXPECT_FALSE(display.graphics.active);
  EXPECT_EQ(display.video_mode, screen::kTextMode);

  // The failed start left -2 in driver, so the detect request has to be stored again before the
  // next call.
  driver = screen::kDetect;
  // Without the code argument the same State starts normally: the failure belongs to one call, and
  // the registration outlives it.
  screen::initgraph(display, &driver, &mode, "");
  EXPECT_EQ(screen::graphresult(display), screen::grOk) << "an adapter that starts the next time";
  EXPECT_EQ(driver, 9);
  EXPECT_EQ(mode, 2);
}

TEST_F(InitgraphTest, AdapterFailureCodeReachesTheMessage) {
  ASSERT_GE(screen::registerbgidriver(display, screen::EGAVGA), 0);
  int driver = screen::kDetect;
  int mode = 0;
  // Follows one code all the way: initgraph stores -10, graphresult hands it out and grapherrormsg
  // turns it into the text a user would read.
  screen::initgraph(display, &driver, &mode, "", -10);
  EXPECT_EQ(screen::grapherrormsg(screen::graphresult(display)), "Invalid graphics mode for selected driver");
}

// ---------------------------------------------------------------------------
// putpixel and getpixel over the planes

struct PixelCase {
  const char* name;
  // The colour is an int and may lie outside 0 to 15; the cases include 1Ah and -1, of which only
  // the low four bits count.
  int x, y, colour;
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class PutpixelPlacesTest : public DisplayTest, public testing::WithParamInterface<PixelCase> {};

// Pixel (x, y) is bit 7 - (x mod 8) of byte y * 80 + x / 8; plane p holds bit p.
TEST_P(PutpixelPlacesTest, SetsOneBitInEachPlaneOfTheColour) {
  const auto& c = GetParam();
  screen::putpixel(display, c.x, c.y, c.colour);
  // Worked here separately from putpixel. Pixel (13, 5) gives offset 5 * 80 + 1 = 401 and bit 80h
  // >> 5 = 04h; colour 10 is 1010b, so that bit is expected in planes 1 and 3.
  const std::size_t offset = static_cast<std::size_t>(c.y) * 80 + static_cast<std::size_t>(c.x) / 8;
  const auto bit = static_cast<std::uint8_t>(0x80 >> (c.x % 8));
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE("plane " + std::to_string(p));
    // Colour -1 has every bit set, so all four planes get the bit. In 1Ah, bit 4 has no plane and
    // is dropped, which leaves 0Ah.
    const std::uint8_t expected = (c.colour >> p) & 1 ? bit : 0;
    EXPECT_EQ(screen::plane_byte(display, p, offset), expected);
    // Every other byte of the plane must still be zero, so a stray write anywhere is caught, not
    // just one next to the pixel.
    for (std::size_t i = 0; i < static_cast<std::size_t>(screen::kPlaneBytes); ++i) {
      if (i != offset) {
        ASSERT_EQ(screen::plane_byte(display, p, i), 0) << "byte " << i;
      }
    }
  }
  EXPECT_EQ(screen::getpixel(display, c.x, c.y), c.colour & 0x0F);
}

// The places sit on the edges of the layout: x 7 and 8 on both sides of a byte boundary, x 639 in
// the last bit of a row, and (639, 479) in byte 479 * 80 + 79 = 38399.
INSTANTIATE_TEST_SUITE_P(
    Pixels, PutpixelPlacesTest,
    testing::Values(PixelCase{"TopLeftColourOne", 0, 0, 1},
                    PixelCase{"LastBitOfFirstByte", 7, 0, 8},
                    PixelCase{"FirstBitOfSecondByte", 8, 0, 2},
                    PixelCase{"OddPlaceColourTen", 13, 5, 10},
                    PixelCase{"LastColumnOfARow", 639, 1, 5},
                    PixelCase{"BottomRight", 639, 479, 15},
                    PixelCase{"BottomLeftColourSix", 0, 479, 6},
                    PixelCase{"HighBitsDropped", 100, 200, 0x1A},
                    PixelCase{"MinusOneIsFifteen", 321, 17, -1}),
    [](const auto& info) { return std::string(info.param.name); });

class GetpixelTest : public DisplayTest {};

// The bits are set with set_plane_byte, so getpixel is checked without relying on putpixel. The
// neighbours on each side, above and below must read 0.
TEST_F(GetpixelTest, ReadsBitPOfTheByteInPlaneP) {
  // Pixel (10, 3): byte 3 * 80 + 1, bit 7 - 2 = 5. Colour 1011b: planes 0, 1 and 3.
  screen::set_plane_byte(display, 0, 241, 0x20);
  screen::set_plane_byte(display, 1, 241, 0x20);
  screen::set_plane_byte(display, 3, 241, 0x20);
  EXPECT_EQ(screen::getpixel(display, 10, 3), 11);
  EXPECT_EQ(screen::getpixel(display, 9, 3), 0);
  EXPECT_EQ(screen::getpixel(display, 11, 3), 0);
  EXPECT_EQ(screen::getpixel(display, 10, 2), 0);
  EXPECT_EQ(screen::getpixel(display, 10, 4), 0);
}

TEST_F(GetpixelTest, ReadsBackEveryColourAtEveryBitPlace) {
  for (int x = 0; x < 16; ++x) {
    // The row number doubles as the colour index. colour ^ x takes all 16 values in each column
    // and in each row, so neighbours always differ; x 0 to 15 covers each bit place in two bytes.
    for (int colour = 0; colour < 16; ++colour) screen::putpixel(display, x, colour, colour ^ x);
  }
  // Reading starts only after every pixel is written, so a write that disturbs an earlier pixel of
  // the same byte is noticed.
  for (int x = 0; x < 16; ++x) {
    for (int colour = 0; colour < 16; ++colour) {
      ASSERT_EQ(screen::getpixel(display, x, colour), colour ^ x) << "(" << x << ", " << colour << ")";
    }
  }
}

class PutpixelTest : public DisplayTest {};

TEST_F(PutpixelTest, OverwritesWithoutDisturbingNeighbours) {
  for (int x = 0; x < 16; ++x) screen::putpixel(display, x, 9, 15);
  // Pixels 5 and 6 share a byte with six others. Writing 0 over 15 shows that putpixel clears bits
  // as well as setting them.
  screen::putpixel(display, 5, 9, 0);
  screen::putpixel(display, 6, 9, 9);
  for (int x = 0; x < 16; ++x) {
    const int expected = x == 5 ? 0 : x == 6 ? 9 : 15;
    EXPECT_EQ(screen::getpixel(display, x, 9), expected) << "x " << x;
  }
  EXPECT_EQ(screen::getpixel(display, 5, 8), 0);
  EXPECT_EQ(screen::getpixel(display, 5, 10), 0);
}

TEST_F(PutpixelTest, LeavesPlanesOutsideTheMapMaskUnchanged) {
  screen::putpixel(display, 20, 20, 15);
  display.map_mask = 0x05;  // planes 0 and 2
  // 1111b loses bits 0 and 2 only, which leaves 1010b = 0Ah.
  screen::putpixel(display, 20, 20, 0);
  EXPECT_EQ(screen::getpixel(display, 20, 20), 0x0A) << "planes 1 and 3 keep their bits";

  // The opposite direction: on a zero pixel, colour 15 reaches planes 0 and 2 only and reads back
  // as 0101b = 05h.
  screen::putpixel(display, 21, 20, 15);
  EXPECT_EQ(screen::getpixel(display, 21, 20), 0x05) << "only planes 0 and 2 take the new bits";
}

// ---------------------------------------------------------------------------
// clearviewport

class ClearviewportTest : public DisplayTest {};

TEST_F(ClearviewportTest, MakesEveryPixelZero) {
  // The pattern runs through all 16 colours, so each plane has bits to clear.
  paint(display.memory, [](int x, int y) { return (x * 3 + y) % 16; });
  screen::clearviewport(display);
  for (int p = 0; p < 4; ++p) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(screen::kPlaneBytes); ++i) {
      ASSERT_EQ(screen::plane_byte(display, p, i), 0) << "plane " << p << " byte " << i;
    }
  }
}

TEST_F(ClearviewportTest, KeepsThePalette) {
  // Both values differ from the defaults. A clear done by setting the mode again would put the
  // defaults back and fail here.
  display.palette_registers[3] = 0x2A;
  display.dac[5] = screen::Rgb{1, 2, 3};
  screen::clearviewport(display);
  EXPECT_EQ(display.palette_registers[3], 0x2A);
  EXPECT_EQ(display.dac[5], (screen::Rgb{1, 2, 3}));
}

}  // namespace
