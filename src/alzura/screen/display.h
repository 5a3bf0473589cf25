// The display adapter as a model in memory: four bit planes of 640x480 pixels,
// the sequencer map mask and graphics controller mode, the palette registers and
// the DAC, and the few BIOS video services the program calls.
// Display memory is the only copy of the picture: one 640x480 surface of four bit
// planes; every pixel read, pixel write and plane transfer goes through it. The
// model is a value: each run owns one, and nothing here is shared between runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/surface/surface.h"

namespace screen {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPlanes = 4;
constexpr int kRowBytes = 80;                       // 8 pixels a byte, bit 7 leftmost
constexpr int kPlaneBytes = kRowBytes * kHeight;    // 38,400 bytes in each plane

constexpr std::uint8_t kGraphicsMode = 0x12;        // 640x480, 16 colours
constexpr std::uint8_t kTextMode = 0x03;            // 80x25 colour text

// I/O ports reached by 16-bit writes: register index in the low byte, value in the high.
constexpr std::uint16_t kSequencerPort = 0x3C4;
constexpr std::uint16_t kGraphicsControllerPort = 0x3CE;
constexpr std::uint8_t kSequencerMapMask = 0x02;    // bit p set: writes reach plane p
constexpr std::uint8_t kControllerMode = 0x05;      // bits 0-1 write mode, bit 3 read mode

/// A DAC register: red, green and blue, 6 bits each (0 to 63).
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// The 16 palette registers and the overscan register as the graphics mode set leaves
/// them: the colours of the 64-colour set that make the usual 16-colour default.
constexpr std::array<std::uint8_t, 17> kDefaultPaletteRegisters = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};

/// The DAC as the mode set loads it. Entry i of the first 64 is the 64-colour set:
///   bit:    5  4  3  2  1  0
///           r' g' b' r  g  b     primary bits weigh 42, secondary (') 21
/// The other 192 registers are black.
constexpr std::array<Rgb, 256> default_dac() {
  std::array<Rgb, 256> dac{};
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int primary, int secondary) {
      return static_cast<std::uint8_t>(42 * ((i >> primary) & 1) + 21 * ((i >> secondary) & 1));
    };
    dac[i] = Rgb{level(2, 5), level(1, 4), level(0, 3)};
  }
  return dac;
}

/// What the graphics services remember between calls.
struct GraphicsLibrary {
  bool driver_registered = false;
  bool active = false;                       // between initgraph and closegraph
  int result = 0;                            // last error code, read by graphresult
  std::uint8_t saved_text_mode = kTextMode;  // the mode that closegraph sets again
};

/// Everything the adapter and the graphics services remember between calls. The
/// member initialisers are the state of a machine just switched on in text mode.
/// Display memory is a surface (see engine/surface/surface.h for its layout): the
/// word at byte offset o holds byte o of every plane.
struct State {
  engine::Surface memory{kWidth, kHeight};
  std::uint8_t map_mask = 0x0F;
  std::uint8_t controller_mode = 0x00;
  std::uint8_t video_mode = kTextMode;
  std::array<std::uint8_t, 17> palette_registers = kDefaultPaletteRegisters;
  std::array<Rgb, 256> dac = default_dac();
  GraphicsLibrary graphics;
};

/// Byte `offset` of plane `plane` of display memory.
inline std::uint8_t plane_byte(const State& s, int plane, std::size_t offset) {
  return s.memory.plane_byte(plane, offset);
}

/// Sets byte `offset` of plane `plane`, whatever the map mask says.
inline void set_plane_byte(State& s, int plane, std::size_t offset, std::uint8_t value) {
  s.memory.set_plane_byte(plane, offset, value);
}

/// BIOS set video mode (bit 7 clear): display memory cleared, palette registers, DAC,
/// sequencer and graphics controller back to their defaults.
void bios_set_mode(State& s, std::uint8_t mode);

/// BIOS set all palette registers: 16 palette registers, then the overscan register.
void bios_set_palette_registers(State& s, const std::array<std::uint8_t, 17>& table);

/// BIOS set a block of DAC registers from `rgb`, three bytes (red, green, blue) each;
/// registers past 255 are not there and are left out.
void bios_set_dac_block(State& s, std::uint16_t first, std::uint16_t count, std::span<const std::uint8_t> rgb);

/// A 16-bit write to an I/O port: index in the low byte, value in the high byte.
/// Only the sequencer map mask and the graphics controller mode register are modelled.
void outport(State& s, std::uint16_t port, std::uint16_t value);

/// A write of `bytes` to display memory at `offset` in write mode 0: the bytes land in
/// every plane that the map mask enables. Bytes past the end of a plane are dropped.
void write_display(State& s, std::size_t offset, std::span<const std::uint8_t> bytes);

/// The colour that pixel value `index` (low 4 bits) shows through palette and DAC.
Rgb shown_colour(const State& s, std::uint8_t index);

}  // namespace screen
