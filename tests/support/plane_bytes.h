// Builders of plane bytes for tests: bytes written as bit strings, the plane bytes
// of a scanline from a pixel function, and RLE data written independently of the
// program's encoder.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace testing_support {

/// "10000001 11110000" -> {0x81, 0xF0}; blanks separate bytes.
std::vector<std::uint8_t> bits(std::string_view text);

/// Plane bytes of a scanline `width_bytes` bytes per plane from a pixel function.
std::vector<std::uint8_t> planes_of_row(int width_bytes, const std::function<int(int x)>& colour_at);

/// RLE data of scanlines, each encoded on its own (runs of at most 63, never
/// across scanlines). Written independently of the program's writer.
std::vector<std::uint8_t> encode_lines(const std::vector<std::vector<std::uint8_t>>& lines);

}  // namespace testing_support
