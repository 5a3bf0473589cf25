// Locates the first difference between two PCX files, in terms a reader of the
// picture can use: the file offset, and for the data the scanline and plane it encodes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace e2e {

/// Empty when the two files are identical. Otherwise a one-paragraph report: sizes,
/// the first differing offset with both bytes, where that offset lies (the header
/// field's offset, or the row, plane and pixels of the RLE code that holds it), and
/// the first differing byte of the decoded picture data.
std::string first_difference(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> actual);

}  // namespace e2e
