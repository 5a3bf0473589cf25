// The tests' PCX codec: byte builders, headers, the encoder and the decoder.
#include "support/pcx_reference.h"

#include <algorithm>
#include <stdexcept>

namespace testing_support {

namespace {

// Builds and takes apart PCX data using only the standard library. Small builders make byte
// strings; planes_of_row, encode_lines and header_bytes supply the parts that pcx_file joins. The
// decoder goes the other way and also records which code each data byte of the file belongs to.
constexpr std::size_t kHeaderSize = 128;

void put_le16(std::vector<std::uint8_t>& bytes, std::size_t at, std::int16_t value) {
  // Made unsigned first, so that the shift brings in zeros: -1 is stored as FF FF.
  const auto v = static_cast<std::uint16_t>(value);
  bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

std::vector<std::uint8_t> repeat(std::size_t n, std::uint8_t value) { return std::vector<std::uint8_t>(n, value); }

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<std::uint8_t> bits(std::string_view text) {
  std::vector<std::uint8_t> out;
  int count = 0;
  std::uint8_t byte = 0;
  for (char c : text) {
    if (c == ' ') continue;
    if (c != '0' && c != '1') throw std::invalid_argument("bit strings hold 0, 1 and blanks");
    // The first digit ends up in the top bit: "1000 0001" gives 0x81.
    byte = static_cast<std::uint8_t>((byte << 1) | (c - '0'));
    if (++count == 8) {
      out.push_back(byte);
      byte = 0;
      count = 0;
    }
  }
  if (count != 0) throw std::invalid_argument("bit string is not whole bytes");
  return out;
}

std::vector<std::uint8_t> planes_of_row(int width_bytes, const std::function<int(int x)>& colour_at) {
  std::vector<std::uint8_t> line(static_cast<std::size_t>(4 * width_bytes), 0);
  for (int x = 0; x < 8 * width_bytes; ++x) {
    const int c = colour_at(x);
    for (int p = 0; p < 4; ++p) {
      // With 80 bytes a plane, pixel 10 in colour 5 sets 0x20 in bytes 1 and 161, for planes 0 and
      // 2.
      if ((c >> p) & 1) line[static_cast<std::size_t>(p * width_bytes + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return line;
}

std::vector<std::uint8_t> header_bytes(const HeaderFields& f) {
  std::vector<std::uint8_t> h(kHeaderSize, 0);
  h[0] = f.manufacturer;
  h[1] = f.version;
  h[2] = f.encoding;
  h[3] = f.bits_per_pixel;
  put_le16(h, 4, f.xmin);
  put_le16(h, 6, f.ymin);
  put_le16(h, 8, f.xmax);
  put_le16(h, 10, f.ymax);
  // At most 48 bytes are copied, so a longer map cannot run into the fields from byte 64 on; a
  // shorter one leaves zeros.
  std::copy_n(f.colormap.begin(), std::min<std::size_t>(f.colormap.size(), 48), h.begin() + 16);
  h[65] = f.nplanes;
  put_le16(h, 66, f.bytes_per_line);
  return h;
}

std::vector<std::uint8_t> encode_lines(const std::vector<std::vector<std::uint8_t>>& lines) {
  std::vector<std::uint8_t> out;
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < line.size();) {
      std::size_t n = 1;
      while (n < 63 && i + n < line.size() && line[i + n] == line[i]) ++n;
      // Runs stop at 63, the most that six bits hold, so the sum never overflows the tag. Single
      // bytes from 0xC0 up need a count of 1.
      if (n > 1 || line[i] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 + n));
      out.push_back(line[i]);
      i += n;
    }
  }
  return out;
}

std::vector<std::uint8_t> pcx_file(const HeaderFields& fields, const std::function<int(int x, int y)>& colour_at) {
  std::vector<std::vector<std::uint8_t>> lines;
  for (int y = fields.ymin; y <= fields.ymax; ++y) {
    lines.push_back(planes_of_row(fields.bytes_per_line, [&](int x) { return colour_at(x, y); }));
  }
  return concat({header_bytes(fields), encode_lines(lines)});
}

// Keeps code_of in step with the file: entry i describes byte 128 + i. C3 07 05 decodes to 07 07
// 07 05, with the entries {0, 3}, {0, 3} and {3, 1}.
DecodedData decode_data(std::span<const std::uint8_t> file) {
  DecodedData d;
  std::size_t at = kHeaderSize;
  while (at < file.size()) {
    const std::size_t start = d.bytes.size();
    const std::uint8_t code = file[at];
    if ((code & 0xC0) == 0xC0) {  // 11nnnnnn: a run of n copies of the next byte
      const RleCode run{start, code & 0x3Fu};
      d.code_of.push_back(run);
      // A run code that ends the file has no value to repeat, so it gets its one entry and adds no
      // bytes.
      if (at + 1 < file.size()) {
        d.bytes.insert(d.bytes.end(), run.length, file[at + 1]);
        d.code_of.push_back(run);
      }
      at += 2;
    } else {
      d.bytes.push_back(code);
      d.code_of.push_back({start, 1});
      at += 1;
    }
  }
  return d;
}

}  // namespace testing_support
