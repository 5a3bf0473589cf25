// The program's own display code: the video mode set, the palette and the transfer
// of decoded scanlines into display memory. These work on the adapter's registers
// and display memory directly rather than through the graphics services.
#pragma once

#include <cstdint>
#include <span>

#include "alzura/screen/display.h"

namespace screen {

/// The geometry of a scanline as its picture's header gives it.
struct LineGeometry {
  std::int16_t xmin = 0;
  std::int16_t xmax = 0;
  std::uint8_t nplanes = 4;
  std::int16_t bytes_per_line = 0;
};

/// Sets the video mode given by the low 8 bits of `mode`; 18 gives 640x480 in 16
/// colours with the screen cleared and the default palette.
void modovideo(State& s, std::int16_t mode);

/// Shows `colormap` (16 entries of red, green, blue, 8 bits each): palette register i
/// selects DAC register i, which takes the entry's components shifted right by 2.
void ponpaleta(State& s, std::span<const std::uint8_t, 48> colormap);

/// Copies the scanline in `scanline` (plane p at p x bytes_per_line) onto screen row
/// `row` as whole plane rows from column 0. Rows outside 0-479 are skipped. The last
/// copied byte of each plane is masked in place when the width ends inside it.
/// The caller keeps 4 x bytes_per_line + 80 bytes readable (a header check bounds it).
/// Where the four plane rows lie inside their planes (4 planes, BytesPerLine at least
/// the bytes copied of each), only the first `words_wanted` display words of the row
/// are stored, for a picture that is wanted only as far as their columns; the
/// scanline is masked all the same.
void volcarlinea(State& s, std::int16_t row, std::span<std::uint8_t> scanline, const LineGeometry& line,
                 int words_wanted = kRowBytes);

}  // namespace screen
