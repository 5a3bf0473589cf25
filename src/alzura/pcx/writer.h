// The PCX writer: the screen picture as 480 scanlines of four 80-byte planes, RLE
// encoded by the codec into memory, and saved whole through the files library. Runs
// may span planes, never scanlines. The file's bytes are those that a byte-by-byte
// output through the 4096-byte block buffer (escribebyte) gives.
#pragma once

#include <cstdint>
#include <vector>

#include "alzura/pcx/file_state.h"
#include "engine/surface/surface.h"

namespace pcx {

/// Fills the first 320 bytes of the scanline buffer with the four planes of row
/// `row` of the picture.
void lineaplanos(State& s, const engine::Surface& picture, int row);

/// Appends one byte to the output through the block buffer; the full buffer is
/// moved to the output when the next byte arrives.
void escribebyte(State& s, std::uint8_t byte);

/// The file of the picture: the current header, with the geometry of the data
/// written (0,0 to 639,479, 80 bytes a plane), and the 480 encoded rows, written
/// through the block buffer.
std::vector<std::uint8_t> write_bytes(State& s, const engine::Surface& picture);

/// Saves the picture under `path`. The name holds either the complete file or what
/// it held before. False when the file could not be created or fully written.
bool grabapcx(State& s, const engine::Surface& picture, const char* path);

}  // namespace pcx
