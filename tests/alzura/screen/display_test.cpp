// Tests of the adapter model: the mode set and its defaults, the register writes
// through the index ports, display memory writes under the map mask, and the colour
// a pixel value shows through palette registers and DAC.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "alzura/screen/display.h"
#include "alzura/screen/graphics.h"
#include "screen_helpers.h"
#include "support/pictures.h"

namespace {

using screen::Rgb;
using screen_testing::fill_plane;
using screen_testing::DisplayTest;

// The usual 16 colours in 6-bit components, the colours a pixel value shows after
// the graphics mode set.
constexpr std::array<Rgb, 16> kDefaultColours = {{
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},   // black blue green cyan
    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},  // red magenta brown grey
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},  // dark grey, light ...
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},  // ... red magenta yellow white
}};

// Puts the adapter into a state unlike the one a mode set leaves, so a reset that skips the
// planes, the map mask, the controller mode or the DAC shows in the tests below.
void scramble_adapter(screen::State& display) {
  // Plane p gets 11h * (p + 1), that is 11h, 22h, 33h and 44h, so no plane starts at zero and a
  // mode set that clears only some planes is caught.
  for (int p = 0; p < 4; ++p) fill_plane(display, p, static_cast<std::uint8_t>(0x11 * (p + 1)));
  display.map_mask = 0x02;
  display.controller_mode = 0x03;
  display.palette_registers.fill(0x3F);
  for (auto& entry : display.dac) entry = Rgb{7, 8, 9};
}

// ---------------------------------------------------------------------------
// bios_set_mode

class BiosSetModeTest : public DisplayTest {};

TEST_F(BiosSetModeTest, ClearsDisplayMemory) {
  scramble_adapter(display);
  screen::bios_set_mode(display, 0x12);
  for (int p = 0; p < 4; ++p) {
    // ASSERT rather than EXPECT ends the test at the first wrong byte; otherwise a plane that was
    // not cleared would log one failure per byte.
    for (std::size_t i = 0; i < static_cast<std::size_t>(screen::kPlaneBytes); ++i) {
      ASSERT_EQ(screen::plane_byte(display, p, i), 0) << "plane " << p << " byte " << i;
    }
  }
  EXPECT_EQ(display.video_mode, 0x12);
}

TEST_F(BiosSetModeTest, RestoresTheDefaultPaletteRegisters) {
  scramble_adapter(display);
  screen::bios_set_mode(display, 0x12);
  // Sixteen registers followed by the overscan. The sequence is not a plain count: register 6
  // selects DAC register 14h for brown, and registers 8 to 15 select 38h to 3Fh for the light
  // colours.
  const std::array<std::uint8_t, 17> expected = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                                 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
  EXPECT_EQ(display.palette_registers, expected);
}

TEST_F(BiosSetModeTest, RestoresTheDefaultDac) {
  scramble_adapter(display);
  screen::bios_set_mode(display, 0x12);
  EXPECT_EQ(display.dac, screen::default_dac());
  // Spot values of the 64-colour set: bits r' g' b' r g b weigh 21 21 21 42 42 42.
  EXPECT_EQ(display.dac[0x00], (Rgb{0, 0, 0}));
  // These values are written out because the comparison with default_dac() alone would also pass
  // if that function built a wrong set.
  EXPECT_EQ(display.dac[0x01], (Rgb{0, 0, 42}));
  // 14h is 010100b: g' adds 21 to green and r adds 42 to red, which gives brown (42, 21, 0).
  EXPECT_EQ(display.dac[0x14], (Rgb{42, 21, 0}));
  // 2Ah is 101010b: r' and b' add 21 each and g adds 42, which gives (21, 42, 21).
  EXPECT_EQ(display.dac[0x2A], (Rgb{21, 42, 21}));
  EXPECT_EQ(display.dac[0x3F], (Rgb{63, 63, 63}));
  // The set has 64 colours only, so the other 192 registers must come back black in place of the
  // (7, 8, 9) left by scramble_adapter.
  for (std::size_t i = 64; i < 256; ++i) ASSERT_EQ(display.dac[i], (Rgb{0, 0, 0})) << "DAC " << i;
}

TEST_F(BiosSetModeTest, RestoresMapMaskAndControllerMode) {
  scramble_adapter(display);
  screen::bios_set_mode(display, 0x12);
  EXPECT_EQ(display.map_mask, 0x0F);
  EXPECT_EQ(display.controller_mode, 0x00);
}

// Checks registers and DAC together. Pixel value 6, for example, goes through register 6 = 14h to
// DAC register 14h and shows (42, 21, 0).
TEST_F(BiosSetModeTest, DefaultsShowTheUsualSixteenColours) {
  scramble_adapter(display);
  screen::bios_set_mode(display, 0x12);
  for (std::uint8_t i = 0; i < 16; ++i) {
    // int{i} makes the message print a number; a std::uint8_t would be streamed as a character.
    EXPECT_EQ(screen::shown_colour(display, i), kDefaultColours[i]) << "pixel value " << int{i};
  }
}

// No mode set is called here: a newly constructed State must already hold the default registers
// and DAC.
TEST_F(BiosSetModeTest, PowerOnStateShowsTheUsualSixteenColours) {
  for (std::uint8_t i = 0; i < 16; ++i) {
    EXPECT_EQ(screen::shown_colour(display, i), kDefaultColours[i]) << "pixel value " << int{i};
  }
}

// ---------------------------------------------------------------------------
// outport

struct PortCase {
  // Also becomes the suffix of the test name, so it has to be unique in the list and made of
  // letters and digits.
  const char* name;
  // The value carries the register index in its low byte and the data in its high byte: 0F02h
  // writes 0Fh to register 2.
  std::uint16_t port, value;
  std::uint8_t map_mask, controller_mode;  // afterwards, from map mask 0Ah and mode 03h
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class OutportTest : public DisplayTest, public testing::WithParamInterface<PortCase> {};

TEST_P(OutportTest, WritesTheIndexedRegister) {
  const auto& c = GetParam();
  // Both starting values differ from every value a case writes, so an ignored write and a
  // completed one cannot look alike.
  display.map_mask = 0x0A;
  display.controller_mode = 0x03;
  screen::outport(display, c.port, c.value);
  EXPECT_EQ(display.map_mask, c.map_mask);
  EXPECT_EQ(display.controller_mode, c.controller_mode);
}

// The map mask is index 2 on port 3C4h and the mode is index 5 on port 3CEh. The last five cases
// miss by index, by port or by using 3C5h, and must leave both registers at 0Ah and 03h.
INSTANTIATE_TEST_SUITE_P(
    Writes, OutportTest,
    testing::Values(PortCase{"AllPlanes", 0x3C4, 0x0F02, 0x0F, 0x03},
                    PortCase{"PlaneZero", 0x3C4, 0x0102, 0x01, 0x03},
                    PortCase{"PlaneOne", 0x3C4, 0x0202, 0x02, 0x03},
                    PortCase{"PlaneTwo", 0x3C4, 0x0402, 0x04, 0x03},
                    PortCase{"PlaneThree", 0x3C4, 0x0802, 0x08, 0x03},
                    PortCase{"NoPlane", 0x3C4, 0x0002, 0x00, 0x03},
                    PortCase{"WriteModeZero", 0x3CE, 0x0005, 0x0A, 0x00},
                    PortCase{"OtherSequencerRegister", 0x3C4, 0x0F01, 0x0A, 0x03},
                    PortCase{"OtherControllerRegister", 0x3CE, 0x0008, 0x0A, 0x03},
                    PortCase{"MapMaskIndexOnControllerPort", 0x3CE, 0x0F02, 0x0A, 0x03},
                    PortCase{"ModeIndexOnSequencerPort", 0x3C4, 0x0005, 0x0A, 0x03},
                    PortCase{"DataPortIsNotTheIndexPort", 0x3C5, 0x0F02, 0x0A, 0x03}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// write_display

class WriteDisplayTest : public DisplayTest {};

TEST_F(WriteDisplayTest, StoresInEveryPlaneTheMapMaskEnables) {
  for (int p = 0; p < 4; ++p) fill_plane(display, p, static_cast<std::uint8_t>(0x10 + p));
  display.map_mask = 0x06;  // planes 1 and 2
  const std::vector<std::uint8_t> bytes = {0xAA, 0x55, 0x0F};
  screen::write_display(display, 100, bytes);
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE("plane " + std::to_string(p));
    // Repeats map mask 06h as plane numbers: bits 1 and 2 are set.
    const bool enabled = p == 1 || p == 2;
    const auto old = static_cast<std::uint8_t>(0x10 + p);
    // Bytes 99 and 103 lie just outside the three written ones, so a wrong start or length shows
    // there.
    EXPECT_EQ(screen::plane_byte(display, p, 99), old);
    EXPECT_EQ(screen::plane_byte(display, p, 100), enabled ? 0xAA : old);
    EXPECT_EQ(screen::plane_byte(display, p, 101), enabled ? 0x55 : old);
    EXPECT_EQ(screen::plane_byte(display, p, 102), enabled ? 0x0F : old);
    EXPECT_EQ(screen::plane_byte(display, p, 103), old);
  }
}

TEST_F(WriteDisplayTest, DropsBytesPastTheEndOfAPlane) {
  const std::vector<std::uint8_t> bytes = {0x81, 0x42, 0x24};
  screen::write_display(display, screen::kPlaneBytes - 1, bytes);
  // Only the first byte, 81h, fits at the last offset. All four planes are expected to take it
  // because the test leaves the map mask as a new State has it.
  for (int p = 0; p < 4; ++p) EXPECT_EQ(screen::plane_byte(display, p, screen::kPlaneBytes - 1), 0x81);
  screen::write_display(display, screen::kPlaneBytes, bytes);  // wholly outside: nothing happens
}

TEST_F(WriteDisplayTest, BytesShowAsPixelsOfTheRow) {
  display.map_mask = 0x08;
  // Offset 2 * 80 + 1 holds pixels 8 to 15 of row 2. 81h sets bits 7 and 0, the first and last of
  // them, and map mask 08h puts them in plane 3 alone, so they read as colour 8.
  screen::write_display(display, 2 * 80 + 1, std::vector<std::uint8_t>{0x81});
  EXPECT_EQ(screen::getpixel(display, 8, 2), 8);
  EXPECT_EQ(screen::getpixel(display, 15, 2), 8);
  for (int x = 9; x < 15; ++x) EXPECT_EQ(screen::getpixel(display, x, 2), 0) << "x " << x;
  EXPECT_EQ(screen::getpixel(display, 7, 2), 0);
  EXPECT_EQ(screen::getpixel(display, 16, 2), 0);
}

// ---------------------------------------------------------------------------
// bios_set_dac_block and shown_colour

class BiosSetDacBlockTest : public DisplayTest {};

TEST_F(BiosSetDacBlockTest, LoadsRegistersFromTheFirstOn) {
  const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6};
  screen::bios_set_dac_block(display, 10, 2, rgb);
  // Registers 9 and 12 border the block of two and must keep their defaults.
  EXPECT_EQ(display.dac[9], screen::default_dac()[9]);
  EXPECT_EQ(display.dac[10], (Rgb{1, 2, 3}));
  EXPECT_EQ(display.dac[11], (Rgb{4, 5, 6}));
  EXPECT_EQ(display.dac[12], screen::default_dac()[12]);
}

TEST_F(BiosSetDacBlockTest, LeavesOutRegistersPastTheLast) {
  const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6};
  // The second triple would go to register 256, one past the end of the DAC, so only (1, 2, 3) is
  // stored.
  screen::bios_set_dac_block(display, 255, 2, rgb);
  EXPECT_EQ(display.dac[255], (Rgb{1, 2, 3}));
}

class ShownColourTest : public DisplayTest {};

TEST_F(ShownColourTest, GoesThroughThePaletteRegisterToTheDac) {
  // By default register 6 holds 14h. Pointing it to 30h, with a distinct colour there, shows that
  // the lookup reads the register and does not index the DAC by pixel value.
  display.palette_registers[6] = 0x30;
  display.dac[0x30] = Rgb{11, 22, 33};
  EXPECT_EQ(screen::shown_colour(display, 6), (Rgb{11, 22, 33}));
  EXPECT_EQ(screen::shown_colour(display, 0x16), (Rgb{11, 22, 33})) << "only the low 4 bits are a pixel value";
}

}  // namespace
