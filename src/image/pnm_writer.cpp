// Raw PNM output: the header "P5" or "P6", width, height and maxval on their own
// lines, then the samples, two bytes most significant first when maxval is 65535.
#include "image/pnm_writer.h"

#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "image/write_checks.h"

namespace image {

namespace {

// The key ends at the first space of the comment line, so white space inside it would move its
// tail into the value. A line end in either part would close the comment early and leave the rest
// to be read as header numbers. An empty value passes and leaves a trailing space after the key.
bool writable_comment(const TextEntry& entry) {
  return !entry.key.empty() && entry.key.find_first_of(" \t\n\v\f\r") == std::string::npos &&
         entry.value.find_first_of("\n\r") == std::string::npos;
}

// Starts `out` with the header, room made for the raster.
std::optional<Error> start(const char* magic, std::uint32_t width, std::uint32_t height, std::uint32_t maxval,
                           std::size_t raster_bytes, std::vector<std::uint8_t>& out, std::span<const TextEntry> text) {
  std::string header = std::string(magic) + "\n";
  for (const TextEntry& entry : text) {
    if (writable_comment(entry)) header += "# " + entry.key + " " + entry.value + "\n";
  }
  // A single newline after maxval separates the header from the raster, since any further byte
  // would count as a sample. A 2 x 1 picture at maxval 255 without text gives "P5", "2 1" and
  // "255", 11 bytes with their line ends.
  header += std::to_string(width) + " " + std::to_string(height) + "\n" + std::to_string(maxval) + "\n";
  try {
    // Both exceptions a failed reservation can throw become an error value here. The callers
    // append exactly raster_bytes afterwards, so their output grows without moving.
    out.reserve(header.size() + raster_bytes);
  } catch (const std::bad_alloc&) {
    return error_of(Problem::out_of_memory);
  } catch (const std::length_error&) {
    return error_of(Problem::out_of_memory);
  }
  out.assign(header.begin(), header.end());
  return std::nullopt;
}

}  // namespace

Result<std::vector<std::uint8_t>> write_pgm(std::uint32_t width, std::uint32_t height,
                                            std::span<const std::uint16_t> values, GreyDepth depth,
                                            std::span<const TextEntry> text) {
  if (auto e = detail::check_pixels(width, height, values.size(), kMaxWidth)) return *std::move(e);
  const bool wide = depth == GreyDepth::bits16;
  std::vector<std::uint8_t> out;
  if (auto e = start("P5", width, height, wide ? 65535 : 255, values.size() * (wide ? 2 : 1), out, text))
    return *std::move(e);
  for (const std::uint16_t v : values) {
    if (wide) {
      // The high byte goes first whatever the byte order of the machine: 0x1234 is stored as 0x12,
      // 0x34.
      out.push_back(static_cast<std::uint8_t>(v >> 8));
      out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    } else {
      // Adding 32767, half the divisor, rounds to nearest: 128 gives 65407 / 65535 = 0, and 129
      // gives 65662 / 65535 = 1. The largest product, 65535 x 255, fits well within 32 bits.
      out.push_back(static_cast<std::uint8_t>((std::uint32_t{v} * 255 + 32767) / 65535));
    }
  }
  return out;
}

Result<std::vector<std::uint8_t>> write_pgm_indexed(std::uint32_t width, std::uint32_t height,
                                                    std::span<const std::uint16_t> indices,
                                                    std::span<const std::uint8_t> greys,
                                                    std::span<const TextEntry> text) {
  if (auto e = detail::check_pixels(width, height, indices.size(), kMaxWidth)) return *std::move(e);
  // Every index is tested before the output is allocated, because the row loop below looks up
  // greys unchecked. With an empty table the first index already fails.
  for (const std::uint16_t i : indices) {
    if (i >= greys.size()) {
      return Error{Problem::bad_argument,
                   "colour index " + std::to_string(i) + " beyond a table of " + std::to_string(greys.size()) + " greys"};
    }
  }
  std::vector<std::uint8_t> out;
  if (auto e = start("P5", width, height, 255, indices.size(), out, text)) return *std::move(e);
  std::vector<std::uint8_t> row(width);
  // Stepping by width needs a width above 0 and a count that is a whole number of rows, as the
  // size check above demands.
  for (std::size_t at = 0; at < indices.size(); at += width) {
    for (std::size_t x = 0; x < width; ++x) row[x] = greys[indices[at + x]];
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

Result<std::vector<std::uint8_t>> write_ppm(std::uint32_t width, std::uint32_t height,
                                            std::span<const std::uint16_t> indices, std::span<const Rgb> colours,
                                            std::span<const TextEntry> text) {
  if (auto e = detail::check_indexed(width, height, indices, colours, kMaxWidth)) return *std::move(e);
  std::vector<std::uint8_t> out;
  if (auto e = start("P6", width, height, 255, indices.size() * 3, out, text)) return *std::move(e);
  // A row at a time through a buffer of its own: the output is written once.
  std::vector<std::uint8_t> row(std::size_t{width} * 3);
  // Here x is the position in the whole picture, not the column, while o restarts at the row
  // buffer and moves three bytes a pixel.
  for (std::size_t at = 0; at < indices.size(); at += width) {
    std::uint8_t* o = row.data();
    for (std::size_t x = at; x < at + width; ++x, o += 3) {
      const Rgb c = colours[indices[x]];
      o[0] = c.r;
      o[1] = c.g;
      o[2] = c.b;
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace image
