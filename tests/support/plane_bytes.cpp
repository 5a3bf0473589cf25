// Bit strings, plane bytes from pixel functions and an independent RLE encoder.
#include "support/plane_bytes.h"

#include <stdexcept>

namespace testing_support {

std::vector<std::uint8_t> bits(std::string_view text) {
  std::vector<std::uint8_t> out;
  int count = 0;
  std::uint8_t byte = 0;
  for (char c : text) {
    if (c == ' ') continue;
    if (c != '0' && c != '1') throw std::invalid_argument("bit strings hold 0, 1 and blanks");
    // Shifting before adding puts the first digit in bit 7, so 10000001 becomes 0x81.
    byte = static_cast<std::uint8_t>((byte << 1) | (c - '0'));
    if (++count == 8) {
      out.push_back(byte);
      byte = 0;
      count = 0;
    }
  }
  // Blanks leave the count alone, so "1000 0001" is one byte, while 1 to 7 leftover digits are
  // refused instead of padded.
  if (count != 0) throw std::invalid_argument("bit string is not whole bytes");
  return out;
}

std::vector<std::uint8_t> planes_of_row(int width_bytes, const std::function<int(int x)>& colour_at) {
  std::vector<std::uint8_t> line(static_cast<std::size_t>(4 * width_bytes), 0);
  for (int x = 0; x < 8 * width_bytes; ++x) {
    const int c = colour_at(x);
    for (int p = 0; p < 4; ++p) {
      // With 80 bytes a plane, bit 2 of pixel 9 goes to byte 2 * 80 + 1 = 161 under mask 0x40.
      if ((c >> p) & 1) line[static_cast<std::size_t>(p * width_bytes + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return line;
}

std::vector<std::uint8_t> encode_lines(const std::vector<std::vector<std::uint8_t>>& lines) {
  std::vector<std::uint8_t> out;
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < line.size();) {
      std::size_t n = 1;
      while (n < 63 && i + n < line.size() && line[i + n] == line[i]) ++n;
      // A lone 0xC5 must become C1 C5, since a bare 0xC5 would read as a count of 5; the limit of
      // 63 keeps the count byte within 0xFF.
      if (n > 1 || line[i] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 + n));
      out.push_back(line[i]);
      i += n;
    }
  }
  return out;
}

}  // namespace testing_support
