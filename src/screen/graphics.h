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
constexpr int grNoInitGraph = -1;

/// What the graphics services remember between calls.
struct GraphicsState {
  bool driver_registered = false;
  bool active = false;                       // between initgraph and closegraph
  int result = grOk;                         // last error code, read by graphresult
  std::uint8_t saved_text_mode = kTextMode;  // the mode that closegraph sets again
  std::string driver_file = EGAVGA.file_name;
  std::string font_file;                     // no font is ever loaded
  int forced_start_failure = grOk;           // non-zero: the next initgraph fails so
};

extern GraphicsState graphics;
inline void reset_graphics() { graphics = GraphicsState{}; }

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
  const unsigned shift = 7 - (static_cast<unsigned>(x) & 7);
  const auto& p = state.planes;
  return static_cast<int>(((p[0][offset] >> shift) & 1) | (((p[1][offset] >> shift) & 1) << 1) |
                          (((p[2][offset] >> shift) & 1) << 2) | (((p[3][offset] >> shift) & 1) << 3));
}

/// Pixel (x, y) takes the low 4 bits of `colour`, in every plane the map mask enables.
inline void putpixel(int x, int y, int colour) {
  const unsigned offset = static_cast<unsigned>(y) * kRowBytes + (static_cast<unsigned>(x) >> 3);
  const auto bit = static_cast<std::uint8_t>(0x80u >> (static_cast<unsigned>(x) & 7));
  for (int p = 0; p < kPlanes; ++p) {
    const std::uint8_t reach = (state.map_mask >> p) & 1 ? bit : 0;
    const std::uint8_t value = (colour >> p) & 1 ? reach : 0;
    auto& byte = state.planes[p][offset];
    byte = static_cast<std::uint8_t>((byte & ~reach) | value);
  }
}

}  // namespace screen
