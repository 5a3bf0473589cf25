// Graphics services over the adapter model: driver registration, start and end of
// graphics with their result codes and texts, and the pixel operations.
// getpixel and putpixel take screen coordinates as they are (x 0-639, y 0-479), with
// no clipping; they are inline because the picture pass calls them for every pixel.
#pragma once

#include <cstdint>
#include <string>

#include "alzura/screen/display.h"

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

/// Makes `driver` known to the graphics services. Returns the driver number (0 or more),
/// or a negative error code.
int registerbgidriver(State& s, const Driver& driver);

/// Starts graphics. With *graphdriver 0 the adapter is detected: on the modelled VGA,
/// 640x480 in 16 colours, every pixel 0, the text mode in force saved. Failure leaves
/// a negative code for graphresult and *graphdriver negative. `adapter_status` is
/// what the machine's adapter reports: grOk, or a negative graphics error code with
/// which the start fails, as on a machine without a usable adapter.
void initgraph(State& s, int* graphdriver, int* graphmode, const char* driver_directory, int adapter_status = grOk);

/// The code of the last error, 0 if none; reading it resets it to 0.
int graphresult(State& s);

/// The text for a graphics result code.
std::string grapherrormsg(int code);

/// Every pixel of the screen picture becomes 0.
void clearviewport(State& s);

/// Ends graphics: the saved text mode is set again.
void closegraph(State& s);

/// Colour index 0-15 of pixel (x, y).
inline int getpixel(const State& s, int x, int y) { return s.memory.get(x, y); }

/// Pixel (x, y) takes the low 4 bits of `colour`, in every plane the map mask enables.
inline void putpixel(State& s, int x, int y, int colour) { s.memory.put(x, y, colour, s.map_mask); }

}  // namespace screen
