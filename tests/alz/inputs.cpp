// Test depth maps and the rule check.
#include "alz/inputs.h"

#include <cmath>

#include "image/png_writer.h"
#include "image/pnm_writer.h"

namespace alz_test {

// Gives the name that PrintTo shows for a Kind in test messages. The switch has no default, so a
// compiler can warn when a new Kind lacks a case; "?" is left for values outside the enumerators.
std::string kind_name(Kind kind) {
  switch (kind) {
    case Kind::grey8: return "grey8";
    case Kind::grey16: return "grey16";
    case Kind::palette: return "palette";
    case Kind::rgb: return "rgb";
    case Kind::alpha: return "alpha";
  }
  return "?";
}

// Columns 300 pixels wide take the three heights in turn, and every 5 rows the order moves on by
// one. At (650, 7) the sum is 2 + 1 = 3, so the height is kHeights[0]. All three heights are
// multiples of 257 and survive 8-bit files exactly.
std::uint16_t steps(std::uint32_t x, std::uint32_t y) {
  static constexpr std::uint16_t kHeights[] = {0, 21845, 65535};
  return kHeights[(x / 300 + y / 5) % 3];
}

// Samples `depth` once per pixel, row by row, and then encodes those same values in whichever kind
// is asked for, so files of different kinds differ only by format and rounding.
std::vector<std::uint8_t> depth_file(Kind kind, std::uint32_t width, std::uint32_t height,
                                     const DepthFunction& depth) {
  std::vector<std::uint16_t> values(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) values[std::size_t{y} * width + x] = depth(x, y);
  }
  switch (kind) {
    case Kind::grey8:
    case Kind::grey16: {
      // 8-bit files hold multiples of 257 exactly.
      if (kind == Kind::grey8) {
        // Rounds to the nearest multiple: 1000 gives 1128 / 257 = 4, hence 1028. The sum is
        // computed as int, so 65535 does not wrap and stays 65535.
        for (auto& v : values) v = static_cast<std::uint16_t>((v + 128) / 257 * 257);
      }
      return image::write_png_grey(width, height, values,
                                   kind == Kind::grey8 ? image::GreyDepth::bits8 : image::GreyDepth::bits16)
          .value();
    }
    case Kind::palette:
    case Kind::rgb: {
      std::vector<image::Rgb> greys(256);
      for (unsigned i = 0; i < 256; ++i) {
        greys[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)};
      }
      std::vector<std::uint16_t> indices(values.size());
      // Entry i of the palette is grey i, so the rounded 8-bit level serves directly as the index.
      for (std::size_t i = 0; i < values.size(); ++i) indices[i] = static_cast<std::uint16_t>((values[i] + 128) / 257);
      if (kind == Kind::palette) return image::write_png_colour(width, height, indices, greys).value();
      return image::write_ppm(width, height, indices, greys).value();
    }
    case Kind::alpha: {
      // The PAM header is written by hand; DEPTH 2 means each pixel is a grey byte followed by an
      // alpha byte.
      const std::string head = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                               "\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";
      std::vector<std::uint8_t> bytes(head.begin(), head.end());
      for (const auto v : values) {
        const auto grey = static_cast<std::uint8_t>((v + 128) / 257);
        bytes.push_back(v == 0 ? 200 : grey);  // a grey under full transparency counts for nothing
        // Transparency follows the unrounded depth: a depth of 100 has grey 0 but stays opaque.
        bytes.push_back(v == 0 ? 0 : 255);
      }
      return bytes;
    }
  }
  return {};
}

// Walks each line, tracking where the current level began, and compares a pixel with the one a
// period back only when both lie inside that stretch. `out` must have the same size as `levels`,
// and `period` must not be below the highest level, or the unsigned subtraction wraps.
std::string rule_breach(const alz::IndexedPicture& out, const alz::Levels& levels, unsigned period, bool cross_eyed) {
  const std::uint32_t width = levels.width();
  for (std::uint32_t y = 0; y < levels.height(); ++y) {
    const std::size_t row = std::size_t{y} * width;
    std::uint32_t run_start = 0;  // where the current stretch of one level began
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned value = levels.at(row + x);
      if (x > 0 && value != levels.at(row + x - 1)) run_start = x;
      // Crossed viewing turns the depth round: with a top of 20, value 5 counts as level 15. Equal
      // values stay equal, so run_start can follow the raw values.
      const unsigned level = cross_eyed ? levels.top() - value : value;
      const unsigned p = period - level;
      // With period 100 and level 20, p is 80. In a stretch starting at 300, pixel 380 is skipped
      // because its partner is the starting pixel, and 381 is the first one compared, with 301.
      if (x < p || run_start >= x - p) continue;
      if (out.indices[row + x] != out.indices[row + x - p]) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs from the pixel " +
               std::to_string(p) + " to its left";
      }
    }
  }
  return {};
}

}  // namespace alz_test
