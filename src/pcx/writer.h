// The PCX writer: the screen picture as 480 scanlines of four 80-byte planes, RLE
// encoded. Runs may span planes, never scanlines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace pcx {

/// Fills the first 320 bytes of the scanline buffer with the four planes of screen
/// row `row`, read pixel by pixel.
void lineaplanos(int row);

/// Appends one byte to the output through the block buffer; the full buffer is
/// written out when the next byte arrives.
void escribebyte(std::uint8_t byte);

/// The RLE encoding of one scanline: runs cut into pieces of 63; a piece of 2 or more
/// is a count byte and the value, a lone byte of 0xC0 or more gets a count of 1.
std::vector<std::uint8_t> encode_scanline(std::span<const std::uint8_t> line);

/// Writes the current header, with the geometry of the data written (0,0 to 639,479,
/// 80 bytes a plane), and the 480 encoded screen rows to `stream`. False when a write
/// moved fewer bytes than asked.
bool write_stream(std::FILE* stream);

/// Saves the screen picture under `path` through files::save_file: the name holds
/// either the complete file or what it held before. False when the file could not be
/// saved.
bool grabapcx(const char* path);

}  // namespace pcx
