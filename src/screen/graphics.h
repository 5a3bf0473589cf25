// Graphics services over the adapter model: driver registration, start and end of
// graphics with their result codes and texts, and the pixel operations.
// getpixel and putpixel take screen coordinates as they are (x 0-639, y 0-479), with
// no clipping; they are inline because the picture pass calls them for every pixel.
#pragma once

#include <cstdint>
#include <string>

#include "screen/display.h"

namespace screen {

/// A graphics driver linked into the program.
struct Driver {
  const char* file_name;  // the name its file would have on disk
};

/// The EGA/VGA driver, linked in, so no driver file is ever read.
extern const Driver EGAVGA;

constexpr int kDetect = 0;            // initgraph: detect adapter and mode
constexpr int kVgaDriver = 9;
constexpr int kVgaHighMode = 2;       // 640x480, 16 colours
constexpr int grOk = 0;

/// Makes the next initgraph fail with `code` (a negative graphics error code), as on a
/// machine without a usable adapter. For tests of the failure report.
void force_start_failure(int code);

/// Makes `driver` known to the graphics services. Returns the driver number (0 or more),
/// or a negative error code.
int registerbgidriver(const Driver& driver);

/// Starts graphics. With *graphdriver 0 the adapter is detected: on the modelled VGA,
/// 640x480 in 16 colours, every pixel 0, the text mode in force saved. Failure leaves
/// a negative code for graphresult and *graphdriver negative.
void initgraph(int* graphdriver, int* graphmode, const char* driver_directory);

/// The code of the last error, 0 if none; reading it resets it to 0.
int graphresult();

/// The text for a graphics result code.
std::string grapherrormsg(int code);

/// Every pixel of the screen picture becomes 0.
void clearviewport();

/// Ends graphics: the saved text mode is set again.
void closegraph();

/// Colour index 0-15 of pixel (x, y).
inline int getpixel(int x, int y) {
  const unsigned offset = static_cast<unsigned>(y) * kRowBytes + (static_cast<unsigned>(x) >> 3);
  const std::uint32_t w = state.memory[offset] >> (7 - (static_cast<unsigned>(x) & 7));
  // The pixel's bit of plane p now stands at bit 8p; the product gathers the four
  // bits into bits 28 to 31 without carries (plane p's bit moves up by 28 - 7p).
  return static_cast<int>(((w & 0x01010101u) * 0x10204080u) >> 28);
}

/// Pixel (x, y) takes the low 4 bits of `colour`, in every plane the map mask enables.
inline void putpixel(int x, int y, int colour) {
  const unsigned offset = static_cast<unsigned>(y) * kRowBytes + (static_cast<unsigned>(x) >> 3);
  const std::uint32_t bit = 0x80u >> (static_cast<unsigned>(x) & 7);
  // The pixel's bit in the byte of every plane that the map mask enables.
  const std::uint32_t reach = (bit * 0x01010101u) & (kSpreadNibble[state.map_mask & 0x0F] * 0xFFu);
  const std::uint32_t value = kSpreadNibble[static_cast<unsigned>(colour) & 0x0F] * bit;
  auto& word = state.memory[offset];
  word ^= (word ^ value) & reach;
}

}  // namespace screen
