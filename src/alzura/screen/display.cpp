// The adapter model's state and its BIOS and register services.
#include "alzura/screen/display.h"

#include <algorithm>
#include <cstdint>

namespace screen {

// Holds the adapter's registers and display memory in the State passed in, and turns pixel values
// into shown colours. A mode set puts memory, masks, palette and DAC back to defaults; after it,
// outport picks the map mask that write_display applies. Bit 7 of the mode is dropped, so 0x92
// acts as 0x12.
void bios_set_mode(State& state, std::uint8_t mode) {
  mode &= 0x7F;
  state.video_mode = mode;
  state.memory.clear();
  state.map_mask = 0x0F;
  state.controller_mode = 0x00;
  state.palette_registers = kDefaultPaletteRegisters;
  state.dac = default_dac();
}

void bios_set_palette_registers(State& state, const std::array<std::uint8_t, 17>& table) {
  state.palette_registers = table;
}

void bios_set_dac_block(State& state, std::uint16_t first, std::uint16_t count, std::span<const std::uint8_t> rgb) {
  // The last test admits complete triples only: 48 bytes fill 16 registers, the last from bytes 45
  // to 47.
  for (std::size_t i = 0; i < count && first + i < state.dac.size() && 3 * i + 2 < rgb.size(); ++i) {
    state.dac[first + i] = Rgb{static_cast<std::uint8_t>(rgb[3 * i] & 0x3F),
                               static_cast<std::uint8_t>(rgb[3 * i + 1] & 0x3F),
                               static_cast<std::uint8_t>(rgb[3 * i + 2] & 0x3F)};
  }
}

void outport(State& state, std::uint16_t port, std::uint16_t value) {
  const auto index = static_cast<std::uint8_t>(value & 0xFF);
  const auto data = static_cast<std::uint8_t>(value >> 8);
  if (port == kSequencerPort && index == kSequencerMapMask) {
    state.map_mask = data & 0x0F;
  } else if (port == kGraphicsControllerPort && index == kControllerMode) {
    state.controller_mode = data;
  }
}

void write_display(State& state, std::size_t offset, std::span<const std::uint8_t> bytes) {
  state.memory.write_planes(offset, bytes, state.map_mask);
}

Rgb shown_colour(const State& state, std::uint8_t index) {
  // With the defaults, index 6 selects register value 0x14, thus DAC entry 20, which is (42, 21,
  // 0).
  return state.dac[state.palette_registers[index & 0x0F] & 0x3F];
}

}  // namespace screen
