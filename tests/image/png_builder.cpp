// A PNG writer for test fixtures, independent of libpng.
#include "image/png_builder.h"

#include <array>

namespace image_test {

namespace {

// The CRC-32 that PNG uses, taken over the bytes from `from` to the end. The register starts as
// all ones and is inverted at the end, as the standard asks.
std::uint32_t crc32(const Bytes& bytes, std::size_t from) {
  // Built once, on the first call. Entry n is the result of pushing the byte n through eight
  // single-bit steps, so the loop below can take a whole byte at a time.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = from; i < bytes.size(); ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG stores its integers: 0x01020304 goes out as 01 02 03 04.
void put_be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The first pixel of an interlace pass and the steps to the next column and row.
struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
// The order is the order of the data in the file. Together the passes visit each pixel once: in an
// 8 x 8 picture they take 1, 1, 2, 4, 8, 16 and 32 pixels, 64 in all.
constexpr std::array<Pass, 7> kAdam7 = {{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

// Appends one filtered row (filter 0) of the given pixels.
void put_row(Bytes& out, const PngLayout& layout, const std::vector<std::uint32_t>& pixel_offsets) {
  const int channels = channels_of(layout.colour_type);
  out.push_back(0);
  if (layout.bit_depth >= 8) {
    // Samples are interleaved, so channel c of pixel p is at p * channels + c. 16-bit samples go
    // out high byte first.
    for (const std::uint32_t p : pixel_offsets)
      for (int c = 0; c < channels; ++c) {
        const std::uint16_t v = layout.samples[std::size_t{p} * channels + c];
        if (layout.bit_depth == 16) out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
      }
    return;
  }
  // Depths below 8 have one channel, so a pixel's offset is also its sample's. Samples are packed
  // from the high bits down, and each must fit its depth or it would spill into its neighbour.
  // Depths 1, 2 and 4 divide 8, so `filled` reaches 8 exactly.
  std::uint32_t bits = 0;
  int filled = 0;
  for (const std::uint32_t p : pixel_offsets) {
    bits = (bits << layout.bit_depth) | layout.samples[p];
    filled += layout.bit_depth;
    if (filled == 8) {
      out.push_back(static_cast<std::uint8_t>(bits));
      bits = 0;
      filled = 0;
    }
  }
  // Each row starts on a new byte, so a partial one is padded with zeros on the right: the 1-bit
  // samples 1, 0, 1 become 101 shifted by 5, which is 0xA0.
  if (filled > 0) out.push_back(static_cast<std::uint8_t>(bits << (8 - filled)));
}

Bytes raw_image_data(const PngLayout& layout) {
  Bytes out;
  const auto add_pass = [&](Pass pass) {
    // A pass with no pixels must add nothing at all. In a picture 4 wide the second pass starts at
    // x = 4, and without this check its rows would still put out their filter bytes.
    if (pass.x0 >= layout.width || pass.y0 >= layout.height) return;
    for (std::uint32_t y = pass.y0; y < layout.height; y += pass.dy) {
      std::vector<std::uint32_t> row;
      for (std::uint32_t x = pass.x0; x < layout.width; x += pass.dx) row.push_back(y * layout.width + x);
      put_row(out, layout, row);
    }
  };
  if (layout.interlaced) {
    for (const Pass& pass : kAdam7) add_pass(pass);
  } else {
    // A plain picture is one pass that steps over every pixel.
    add_pass(Pass{0, 0, 1, 1});
  }
  return out;
}

}  // namespace

// Samples a pixel by PNG colour type. Grey (0) and palette (3) both have one and fall to the
// default.
int channels_of(int colour_type) {
  switch (colour_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

Bytes chunk_bytes(const std::string& type, const Bytes& data) {
  Bytes out;
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  // The length field counts the data alone, while the CRC covers type and data. The first four
  // bytes, the length, are therefore left out here.
  Bytes crc_input(out.begin() + 4, out.end());
  put_be32(out, crc32(crc_input, 0));
  return out;
}

// A valid zlib stream without compression: the two header bytes, stored deflate blocks, then the
// Adler-32 checksum.
Bytes zlib_stored(const Bytes& data) {
  Bytes out = {0x78, 0x01};
  std::size_t at = 0;
  // The body runs at least once, so empty data still gets the final block that deflate needs. A
  // stored block holds at most 65535 bytes: 65536 bytes make one block of 65535 and a last one of
  // 1.
  do {
    const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
    const bool last = at + n == data.size();
    out.push_back(last ? 1 : 0);
    // The length and then its complement, both low byte first: 5 is written 05 00 FA FF.
    out.push_back(static_cast<std::uint8_t>(n & 0xFF));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(~n & 0xFF));
    out.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < data.size());
  // Adler-32: `a` is 1 plus the sum of the bytes and `b` the sum of the successive `a`, both
  // modulo 65521. The single byte 65 gives 66 for both, stored as 00 42 00 42, high byte first
  // unlike the block lengths.
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put_be32(out, (b << 16) | a);
  return out;
}

Bytes build_png(const PngLayout& layout) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto append = [&](const std::string& type, const Bytes& data) {
    const Bytes c = chunk_bytes(type, data);
    out.insert(out.end(), c.begin(), c.end());
  };
  Bytes ihdr;
  put_be32(ihdr, layout.width);
  put_be32(ihdr, layout.height);
  ihdr.push_back(static_cast<std::uint8_t>(layout.bit_depth));
  ihdr.push_back(static_cast<std::uint8_t>(layout.colour_type));
  // Compression method and filter method, 0 being the only value PNG defines for either.
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(layout.interlaced ? 1 : 0);
  append("IHDR", ihdr);
  // The order matters to PNG: the palette comes before the transparency that refers to it, and
  // both before the image data.
  if (!layout.palette.empty()) append("PLTE", layout.palette);
  if (!layout.transparency.empty()) append("tRNS", layout.transparency);
  for (const Chunk& c : layout.before_data) append(c.type, c.data);
  append("IDAT", zlib_stored(raw_image_data(layout)));
  for (const Chunk& c : layout.after_data) append(c.type, c.data);
  append("IEND", {});
  return out;
}

// Keyword and text are split by one NUL, so the keyword can't hold one itself. The text has no
// terminator, as the chunk's length ends it.
Bytes text_chunk_data(const std::string& key, const std::string& value) {
  Bytes d(key.begin(), key.end());
  d.push_back(0);
  d.insert(d.end(), value.begin(), value.end());
  return d;
}

Bytes ztxt_chunk_data(const std::string& key, const std::string& value) {
  Bytes d(key.begin(), key.end());
  d.push_back(0);
  d.push_back(0);  // compression method: deflate
  const Bytes z = zlib_stored(Bytes(value.begin(), value.end()));
  d.insert(d.end(), z.begin(), z.end());
  return d;
}

Bytes itxt_chunk_data(const std::string& key, const std::string& value) {
  Bytes d(key.begin(), key.end());
  d.insert(d.end(), {0, 0, 0, 0, 0});  // NUL, not compressed, method, empty language, empty translated key
  d.insert(d.end(), value.begin(), value.end());
  return d;
}

// Nine bytes in all: pixels per unit across and down, then the unit, where 1 means the metre.
Bytes phys_chunk_data(std::uint32_t x, std::uint32_t y, std::uint8_t unit) {
  Bytes d;
  put_be32(d, x);
  put_be32(d, y);
  d.push_back(unit);
  return d;
}

// Needs four bytes from `at` on, which the callers' loop bounds see to. Widening before the shift
// keeps a high first byte out of the sign bit of an int.
std::uint32_t read_be32(const Bytes& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

std::vector<std::string> chunk_types(const Bytes& png) {
  std::vector<std::string> types;
  // Begins after the 8-byte signature. Each chunk has 12 bytes besides its data: length, type and
  // CRC. With 13 bytes of data, IHDR at 8 leads to the next chunk at 33.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = read_be32(png, at);
    types.emplace_back(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    at += 12 + length;
  }
  return types;
}

// Gives the data of the first chunk of that type only. An empty result means either no such chunk
// or one without data; chunk_types tells the two apart.
Bytes chunk_data(const Bytes& png, const std::string& type) {
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = read_be32(png, at);
    if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                    png.begin() + static_cast<std::ptrdiff_t>(at + 8)) == type)
      return Bytes(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                   png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    at += 12 + length;
  }
  return {};
}

}  // namespace image_test
