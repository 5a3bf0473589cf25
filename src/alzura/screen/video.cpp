// Mode set, palette and plane transfer, through the adapter model's BIOS services,
// port writes and display memory.
#include "alzura/screen/video.h"

#include <algorithm>
#include <array>

#include "alzura/screen/display.h"

namespace screen {

namespace {

// Each register write is one 16-bit output: index in the low byte, value in the high.
constexpr std::uint16_t kWriteMode0 = 0x0005;   // controller mode 00h: write mode 0, read mode 0
constexpr std::uint16_t kAllPlanes = 0x0F02;    // map mask 0Fh

constexpr std::uint16_t map_mask_write(int plane) {
  return static_cast<std::uint16_t>(((1u << plane) << 8) | kSequencerMapMask);
}

}  // namespace

void modovideo(State& state, std::int16_t mode) { bios_set_mode(state, static_cast<std::uint8_t>(mode & 0xFF)); }

void ponpaleta(State& state, std::span<const std::uint8_t, 48> colormap) {
  std::array<std::uint8_t, 17> registers{};
  for (int i = 0; i < 16; ++i) registers[i] = static_cast<std::uint8_t>(i);
  registers[16] = 0;  // overscan: the border shows colour 0
  bios_set_palette_registers(state, registers);

  std::array<std::uint8_t, 48> dac{};
  for (int i = 0; i < 48; ++i) dac[i] = static_cast<std::uint8_t>(colormap[i] >> 2);
  bios_set_dac_block(state, 0, 16, dac);
}

namespace {

// The bytes of each plane that volcarlinea copies, and the mask of the last one.
struct PlaneCopy {
  int count = 0;
  std::uint8_t mask = 0xFF;
};

PlaneCopy plane_copy(const LineGeometry& line) {
  const auto width = static_cast<std::int16_t>(line.xmax - line.xmin + 1);
  int count = (width + 7) >> 3;
  int tail = width & 7;
  if (count >= kRowBytes) {
    count = kRowBytes;  // the copy stops at the right edge; the last byte is not masked
    tail = 0;
  }
  return {count, static_cast<std::uint8_t>(tail == 0 ? 0xFF : 0xFF << (8 - tail))};
}

}  // namespace

void volcarlinea(State& state, std::int16_t row, std::span<std::uint8_t> scanline, const LineGeometry& line,
                 int words_wanted) {
  if (row < 0 || row >= kHeight) return;
  outport(state, kGraphicsControllerPort, kWriteMode0);

  const auto [count, mask] = plane_copy(line);

  // A negative width is refused when the header is read; a width of 0 copies nothing.
  if (count > 0 && line.nplanes == kPlanes && line.bytes_per_line >= count) {
    // The four plane rows do not overlap, so masking them all first and then
    // storing each word once with its four bytes leaves what the transfer plane by
    // plane leaves, the registers included.
    const auto stride = static_cast<std::size_t>(line.bytes_per_line);
    std::uint8_t* const p0 = scanline.data();
    for (int p = 0; p < kPlanes; ++p) p0[static_cast<std::size_t>(p) * stride + static_cast<std::size_t>(count) - 1] &= mask;
    const std::uint8_t* const p1 = p0 + stride;
    const std::uint8_t* const p2 = p1 + stride;
    const std::uint8_t* const p3 = p2 + stride;
    std::uint32_t* const words = state.memory.row(row);
    const int stored = std::min(count, words_wanted);
    for (int i = 0; i < stored; ++i) {
      words[i] = std::uint32_t{p0[i]} | std::uint32_t{p1[i]} << 8 | std::uint32_t{p2[i]} << 16 |
                 std::uint32_t{p3[i]} << 24;
    }
    outport(state, kSequencerPort, map_mask_write(kPlanes - 1));
  } else if (count > 0) {
    for (int p = 0; p < line.nplanes; ++p) {
      const auto base = static_cast<std::int16_t>(p * line.bytes_per_line);
      scanline[base + count - 1] &= mask;
      outport(state, kSequencerPort, map_mask_write(p));
      write_display(state, static_cast<std::size_t>(row) * kRowBytes,
                    scanline.subspan(static_cast<std::size_t>(base), static_cast<std::size_t>(count)));
    }
  }
  outport(state, kSequencerPort, kAllPlanes);
}

}  // namespace screen
