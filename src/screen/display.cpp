// The adapter model's state and its BIOS and register services.
#include "screen/display.h"

#include <algorithm>
#include <cstdint>

namespace screen {

// Models display memory as one 32-bit word per byte address, with plane p in bits 8p to 8p+7, so
// one word holds eight pixels in all planes. Writes pass through the map mask, while colours are
// looked up only when asked for, so palette or DAC changes recolour pixels already drawn.
State state;

// Custom colours must be loaded after this call, since it restores the default palette and DAC.
// Memory is cleared even when bit 7 is set.
void bios_set_mode(std::uint8_t mode) {
  mode &= 0x7F;
  state.video_mode = mode;
  state.memory.fill(0);
  state.map_mask = 0x0F;
  state.controller_mode = 0x00;
  state.palette_registers = kDefaultPaletteRegisters;
  state.dac = default_dac();
}

void bios_set_palette_registers(const std::array<std::uint8_t, 17>& table) {
  state.palette_registers = table;
}

void bios_set_dac_block(std::uint16_t first, std::uint16_t count, std::span<const std::uint8_t> rgb) {
  // Stops at the last whole triple: 7 bytes with count 3 load two entries.
  for (std::size_t i = 0; i < count && first + i < state.dac.size() && 3 * i + 2 < rgb.size(); ++i) {
    state.dac[first + i] = Rgb{static_cast<std::uint8_t>(rgb[3 * i] & 0x3F),
                               static_cast<std::uint8_t>(rgb[3 * i + 1] & 0x3F),
                               static_cast<std::uint8_t>(rgb[3 * i + 2] & 0x3F)};
  }
}

// 0x0402 selects index 2 with data 4; other registers are ignored.
void outport(std::uint16_t port, std::uint16_t value) {
  const auto index = static_cast<std::uint8_t>(value & 0xFF);
  const auto data = static_cast<std::uint8_t>(value >> 8);
  if (port == kSequencerPort && index == kSequencerMapMask) {
    state.map_mask = data & 0x0F;
  } else if (port == kGraphicsControllerPort && index == kControllerMode) {
    state.controller_mode = data;
  }
}

void write_display(std::size_t offset, std::span<const std::uint8_t> bytes) {
  // Keeps the subtraction below from wrapping.
  if (offset >= static_cast<std::size_t>(kPlaneBytes)) return;
  const std::size_t n = std::min(bytes.size(), kPlaneBytes - offset);
  for (int p = 0; p < kPlanes; ++p) {
    if ((state.map_mask >> p & 1) == 0) continue;
    const int shift = 8 * p;
    std::uint32_t* words = state.memory.data() + offset;
    for (std::size_t i = 0; i < n; ++i) {
      words[i] = (words[i] & ~(0xFFu << shift)) | (std::uint32_t{bytes[i]} << shift);
    }
  }
}

// Only registers 0 to 15 and DAC entries 0 to 63 are reachable.
Rgb shown_colour(std::uint8_t index) {
  return state.dac[state.palette_registers[index & 0x0F] & 0x3F];
}

}  // namespace screen
