/*
 * Converts between PCX bytes and one colour index per pixel. Decoding checks the header, expands
 * the run-length data into a buffer of plane lines and then gathers four bits for each pixel;
 * encoding builds and packs one line at a time. Both rely on one layout, in which a line holds its
 * four planes one after another, all of the same byte length. The palette is written but not read
 * back, so decoded pixels are bare indices.
 */
#include "pcx16.h"

#include <iterator>
#include <stdexcept>

namespace reveal_testing {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::uint8_t kRunTag = 0xC0;  // 11nnnnnn: the next byte repeated n times

// Low byte first, then sign-extended from 16 bits: 7F 02 gives 0x027F = 639, and FF FF gives -1.
int word_at(const std::vector<std::uint8_t>& b, std::size_t offset) {
  return static_cast<std::int16_t>(b[offset] | (b[offset + 1] << 8));
}

void put_word(std::vector<std::uint8_t>& b, std::size_t offset, int value) {
  b[offset] = static_cast<std::uint8_t>(value & 0xFF);
  b[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

Indexed decode_pcx(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < kHeaderSize || bytes[0] != 10 || bytes[2] != 1 || bytes[3] != 1 || bytes[65] != 4) {
    throw std::runtime_error("not a 16-colour RLE PCX file");
  }
  Indexed picture;
  // The header holds inclusive corners, hence the + 1: 0 to 639 is 640 pixels.
  picture.width = word_at(bytes, 8) - word_at(bytes, 4) + 1;
  picture.height = word_at(bytes, 10) - word_at(bytes, 6) + 1;
  const int plane_bytes = word_at(bytes, 66);
  // The width is known to be positive by the last test, so a zero or negative plane length fails
  // it too and the cast below cannot wrap.
  if (picture.width <= 0 || picture.height <= 0 || plane_bytes * 8 < picture.width) {
    throw std::runtime_error("bad PCX geometry");
  }
  const std::size_t line_bytes = 4 * static_cast<std::size_t>(plane_bytes);
  std::vector<std::uint8_t> data(line_bytes * static_cast<std::size_t>(picture.height));
  std::size_t in = kHeaderSize, out = 0;
  while (out < data.size()) {
    if (in >= bytes.size()) throw std::runtime_error("PCX data end early");
    std::uint8_t value = bytes[in++];
    std::size_t count = 1;
    if ((value & kRunTag) == kRunTag) {
      count = value & 0x3F;
      if (in >= bytes.size()) throw std::runtime_error("PCX run without a value");
      value = bytes[in++];
    }
    // The second bound cuts off a run that goes past the last line. A count of 0 uses up its two
    // bytes and stores nothing.
    for (std::size_t i = 0; i < count && out < data.size(); ++i) data[out++] = value;
  }
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* line = &data[static_cast<std::size_t>(y) * line_bytes];
    for (int x = 0; x < picture.width; ++x) {
      int colour = 0;
      for (int p = 0; p < 4; ++p) {
        const std::uint8_t byte = line[static_cast<std::size_t>(p * plane_bytes + x / 8)];
        // For x = 10 this reads bit 5 of byte 1 in each plane.
        colour |= ((byte >> (7 - x % 8)) & 1) << p;
      }
      picture
          .pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint16_t>(colour);
    }
  }
  return picture;
}

std::vector<std::uint8_t> encode_pcx(const Indexed& picture) {
  // Rounded up to whole bytes: a width of 250 needs 32.
  const int plane_bytes = (picture.width + 7) / 8;
  std::vector<std::uint8_t> out(kHeaderSize, 0);
  out[0] = 10;                            // Manufacturer
  out[1] = 5;                             // Version: the colour map is the palette
  out[2] = 1;                             // RLE
  out[3] = 1;                             // bits per pixel and plane
  put_word(out, 8, picture.width - 1);    // Xmax
  put_word(out, 10, picture.height - 1);  // Ymax
  for (int i = 0; i < 16; ++i) {
    for (int k = 0; k < 3; ++k) {
      out[16 + 3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(17 * i);
    }
  }
  out[65] = 4;  // planes
  put_word(out, 66, plane_bytes);
  put_word(out, 68, 1);  // colour palette

  std::vector<std::uint8_t> line(4 * static_cast<std::size_t>(plane_bytes));
  for (int y = 0; y < picture.height; ++y) {
    // The pixel loop only sets bits, so the previous line must be cleared first.
    std::fill(line.begin(), line.end(), 0);
    for (int x = 0; x < picture.width; ++x) {
      const int colour = picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                        static_cast<std::size_t>(x)];
      for (int p = 0; p < 4; ++p) {
        if ((colour >> p) & 1) {
          line[static_cast<std::size_t>(p * plane_bytes + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
      }
    }
    // Runs never cross a line.
    for (std::size_t i = 0; i < line.size();) {
      std::size_t n = 1;
      while (i + n < line.size() && n < 63 && line[i + n] == line[i]) ++n;
      // A lone byte with both top bits set would read as a run tag, so it gets a count of 1: C5
      // becomes C1 C5.
      if (n > 1 || (line[i] & kRunTag) == kRunTag) out.push_back(static_cast<std::uint8_t>(kRunTag | n));
      out.push_back(line[i]);
      i += n;
    }
  }
  return out;
}

}  // namespace reveal_testing
