// alzura-samples DIR: paints the sample pictures on a surface and saves each with
// the engine's own PCX encoder, so that every sample comes from this repo.
//   sphere.pcx   depth: a sphere, level 0 at its rim to 15 at its centre
//   pyramid.pcx  depth: a stepped pyramid of five flat levels
//   pattern.pcx  pattern: colour contours of a sum of waves, in all 16 colours
//   torus.png    depth map for alz: a smooth torus, 1280 x 720, 16-bit grey PNG
//   cliff.png    depth map: a smooth dome on a tilted plane, cut by a cliff four
//                pixels wide, 1280 x 720, 16-bit grey PNG
//   text.png     depth map: five lines of capitals in a 5 x 7 pixel font drawn at 2
//                and 3 pixels a font pixel (strokes 2 and 3 pixels wide), near or
//                half way, on the far plane; 960 x 540, 16-bit grey PNG
// Both depth pictures keep colour 0 in the 100 leftmost and rightmost columns, so
// every line starts and ends on the background. No line of the pattern repeats
// itself within 100 pixels; the tool checks that before it writes anything.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/pcx/codec.h"
#include "engine/surface/surface.h"
#include "files/files.h"
#include "image/png_writer.h"

namespace {

constexpr int kWidth = engine::pcx::kPictureWidth;
constexpr int kHeight = engine::pcx::kPictureHeight;

using Colormap = std::array<std::uint8_t, 48>;

/// Level i shows as grey 17 x i: black for the background, white for the top.
constexpr Colormap grey_ramp() {
  Colormap map{};
  for (int i = 0; i < 16; ++i) {
    const auto grey = static_cast<std::uint8_t>(17 * i);
    map[3 * i] = map[3 * i + 1] = map[3 * i + 2] = grey;
  }
  return map;
}

/// A colour wheel of 16 hues, bright and dark in turn, so that neighbouring contours
/// of the pattern differ in hue and in lightness.
constexpr Colormap kWheel = {
    0xFF, 0x1A, 0x1A,  0xC2, 0x49, 0x00,  0xFF, 0xC6, 0x1A,  0xAA, 0xC2, 0x00,
    0x8C, 0xFF, 0x1A,  0x18, 0xC2, 0x00,  0x1A, 0xFF, 0x53,  0x00, 0xC2, 0x79,
    0x1A, 0xFF, 0xFF,  0x00, 0x79, 0xC2,  0x1A, 0x53, 0xFF,  0x18, 0x00, 0xC2,
    0x8C, 0x1A, 0xFF,  0xAA, 0x00, 0xC2,  0xFF, 0x1A, 0xC6,  0xC2, 0x00, 0x49};

/// Largest r with r x r <= n.
int integer_sqrt(int n) {
  int r = 0;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r;
}

constexpr int kSphereCentreX = 320;
constexpr int kSphereCentreY = 240;
constexpr int kSphereRadius = 200;   // columns 120 to 520: margins of 120 and 119

/// Height of the sphere's surface in 16ths of its radius, capped at 15: integer
/// arithmetic only, so the picture is the same on every machine.
int sphere_level(int x, int y) {
  const int dx = x - kSphereCentreX;
  const int dy = y - kSphereCentreY;
  const int left = kSphereRadius * kSphereRadius - dx * dx - dy * dy;
  if (left <= 0) return 0;
  const int level = integer_sqrt(256 * left) / kSphereRadius;
  return level > 15 ? 15 : level;
}

constexpr int kPyramidSteps = 5;
constexpr int kStepInset = 40;        // each step lies 40 pixels inside the one below
constexpr int kPyramidLeft = 120, kPyramidRight = 519, kPyramidTop = 40, kPyramidBottom = 439;

/// Levels 3, 6, 9, 12 and 15 on concentric rectangles; 0 around them.
int pyramid_level(int x, int y) {
  int level = 0;
  for (int step = 0; step < kPyramidSteps; ++step) {
    const int inset = step * kStepInset;
    if (x >= kPyramidLeft + inset && x <= kPyramidRight - inset && y >= kPyramidTop + inset &&
        y <= kPyramidBottom - inset) {
      level = 3 * (step + 1);
    }
  }
  return level;
}

/// sin(2 pi phase / period) in thousandths, by Bhaskara's rational approximation
/// of the sine: integer arithmetic only, so the picture is the same on every machine.
int wave(int phase, int period) {
  int degrees = (phase % period + period) % period * 360 / period;
  const int sign = degrees < 180 ? 1 : -1;
  if (degrees >= 180) degrees -= 180;
  const int a = degrees * (180 - degrees);
  return sign * (4 * a * 1000 / (40500 - a));
}

constexpr int kRingCentreX = 48;   // inside the columns that a pattern run uses
constexpr int kRingCentreY = 236;

/// Contours of four waves: two diagonal, one along the rows and one of rings around
/// a point of the left edge. The waves along a row have periods longer than 100
/// pixels (or none), so the sum never repeats itself within the widest pattern; the
/// value range is cut into 80 contours, which run through the 16 colours five times.
int pattern_colour(int x, int y) {
  const int dx = x - kRingCentreX;
  const int dy = y - kRingCentreY;
  const int sum = wave(x + 2 * y, 173) + wave(3 * y - x, 211) + wave(integer_sqrt(dx * dx + 2 * dy * dy), 67) +
                  wave(x, 131);
  return (sum + 4000) * 80 / 8001 % 16;
}

constexpr int kMaxRepeticion = 100;
constexpr int kMinPeriod = 25;   // the shortest period of a stereogram: REPETICION 40 at level 15

/// True when no row of `colour_at` repeats itself with a period of 100 pixels or
/// less (for every shift from 1 to 100 some pixel differs from the one that many
/// columns to its right), and at every shift from 25 to 100, the periods that a
/// stereogram has, at most a quarter of the pixels of a row equal the pixel that far
/// on. Otherwise prints the first row that fails.
template <typename ColourAt>
bool pattern_has_no_short_repeat(ColourAt colour_at) {
  std::vector<int> row(kWidth);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) row[static_cast<std::size_t>(x)] = colour_at(x, y);
    for (int shift = 1; shift <= kMaxRepeticion; ++shift) {
      int equal = 0;
      for (int x = 0; x + shift < kWidth; ++x) {
        equal += row[static_cast<std::size_t>(x)] == row[static_cast<std::size_t>(x + shift)];
      }
      const int pairs = kWidth - shift;
      if (equal == pairs || (shift >= kMinPeriod && 4 * equal > pairs)) {
        std::fprintf(stderr, "alzura-samples: pattern row %d repeats at a shift of %d pixels (%d of %d pixels)\n",
                     y, shift, equal, pairs);
        return false;
      }
    }
  }
  return true;
}

template <typename ColourAt>
bool save_picture(const std::string& path, const Colormap& colormap, ColourAt colour_at) {
  engine::Surface picture(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) picture.put(x, y, colour_at(x, y));

  engine::pcx::Header h = engine::pcx::picture_header(kWidth, kHeight);
  h.set_colormap(colormap);
  h.set_palette_info(1);  // colour

  if (!files::save_file(path, engine::pcx::encode(picture, h))) {
    std::fprintf(stderr, "alzura-samples: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

constexpr std::uint32_t kTorusWidth = 1280;
constexpr std::uint32_t kTorusHeight = 720;
constexpr double kTorusMajor = 200;  // from the picture's centre to the middle of the ring
constexpr double kTorusMinor = 110;  // the ring's radius: columns 330 to 950

/// A torus seen from above: the height of its surface over the ring's cross
/// section, 0 (black) outside to 65535 (white) on the ring's crest.
bool save_torus(const std::string& path) {
  std::vector<std::uint16_t> values(std::size_t{kTorusWidth} * kTorusHeight);
  for (std::uint32_t y = 0; y < kTorusHeight; ++y) {
    for (std::uint32_t x = 0; x < kTorusWidth; ++x) {
      const double dx = x + 0.5 - kTorusWidth / 2.0, dy = y + 0.5 - kTorusHeight / 2.0;
      const double off = std::sqrt(dx * dx + dy * dy) - kTorusMajor;
      const double left = kTorusMinor * kTorusMinor - off * off;
      const double height = left > 0 ? std::sqrt(left) / kTorusMinor : 0.0;
      values[std::size_t{y} * kTorusWidth + x] = static_cast<std::uint16_t>(std::lround(height * 65535.0));
    }
  }
  auto png = image::write_png_grey(kTorusWidth, kTorusHeight, values, image::GreyDepth::bits16);
  if (!png.ok() || !files::save_file(path, png.value())) {
    std::fprintf(stderr, "alzura-samples: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool save_grey16(const std::string& path, std::uint32_t width, std::uint32_t height,
                 const std::vector<std::uint16_t>& values) {
  auto png = image::write_png_grey(width, height, values, image::GreyDepth::bits16);
  if (!png.ok() || !files::save_file(path, png.value())) {
    std::fprintf(stderr, "alzura-samples: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

constexpr std::uint32_t kCliffWidth = 1280;
constexpr std::uint32_t kCliffHeight = 720;
constexpr double kDomeRadius = 300;  // the dome stands on the picture's centre
constexpr double kCliffX = 760;      // the cliff's top edge, right of the dome's crest
constexpr double kCliffWidthPx = 4;  // the cliff falls over this many pixels
constexpr double kCliffDrop = 0.45;  // as a share of the whole depth

/// A plane rising from 0.05 on the left to 0.3 on the right, a dome of height 0.65 on
/// it, and right of the cliff everything lowered by kCliffDrop (to no less than 0).
bool save_cliff(const std::string& path) {
  std::vector<std::uint16_t> values(std::size_t{kCliffWidth} * kCliffHeight);
  for (std::uint32_t y = 0; y < kCliffHeight; ++y) {
    for (std::uint32_t x = 0; x < kCliffWidth; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      const double dx = cx - kCliffWidth / 2.0, dy = cy - kCliffHeight / 2.0;
      const double r2 = (dx * dx + dy * dy) / (kDomeRadius * kDomeRadius);
      double height = 0.05 + 0.25 * cx / kCliffWidth + (r2 < 1 ? 0.65 * std::sqrt(1 - r2) : 0.0);
      const double fall = std::clamp((cx - kCliffX) / kCliffWidthPx, 0.0, 1.0);
      height = std::max(0.0, height - kCliffDrop * fall);
      values[std::size_t{y} * kCliffWidth + x] = static_cast<std::uint16_t>(std::lround(height * 65535.0));
    }
  }
  return save_grey16(path, kCliffWidth, kCliffHeight, values);
}

/// Capitals, digits and a few signs in 5 x 7 pixels: a glyph's rows top to bottom,
/// bit 4 its leftmost pixel.
struct Glyph {
  char letter;
  std::array<std::uint8_t, 7> rows;
};
constexpr std::array<Glyph, 40> kFont = {{
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {' ', {0, 0, 0, 0, 0, 0, 0}},
}};

/// Whether font pixel (column, row) of `letter` is ink; unknown letters are blank.
bool ink(char letter, int column, int row) {
  for (const Glyph& glyph : kFont) {
    if (glyph.letter == letter) return (glyph.rows[static_cast<std::size_t>(row)] >> (4 - column)) & 1;
  }
  return false;
}

constexpr std::uint32_t kTextWidth = 960;
constexpr std::uint32_t kTextHeight = 540;

struct TextLine {
  const char* text;
  int scale;           // pixels a font pixel
  std::uint32_t top;   // the line's first row
  std::uint16_t depth;
};
constexpr std::array<TextLine, 5> kText = {{
    {"THE QUICK BROWN FOX", 3, 60, 65535},
    {"JUMPS OVER THE LAZY DOG.", 3, 150, 32768},
    {"PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS", 2, 250, 65535},
    {"0123456789, SPHINX OF BLACK QUARTZ", 2, 320, 32768},
    {"JUDGE MY VOW - ALZURA", 3, 400, 65535},
}};

/// The lines of kText from column 60, a font pixel between letters, on depth 0.
bool save_text(const std::string& path) {
  std::vector<std::uint16_t> values(std::size_t{kTextWidth} * kTextHeight, 0);
  for (const TextLine& line : kText) {
    for (int i = 0; line.text[i] != '\0'; ++i) {
      const int left = 60 + i * 6 * line.scale;
      for (int row = 0; row < 7 * line.scale; ++row) {
        for (int column = 0; column < 5 * line.scale; ++column) {
          const auto x = static_cast<std::uint32_t>(left + column), y = line.top + static_cast<std::uint32_t>(row);
          if (x >= kTextWidth || y >= kTextHeight) continue;
          if (ink(line.text[i], column / line.scale, row / line.scale)) {
            values[std::size_t{y} * kTextWidth + x] = line.depth;
          }
        }
      }
    }
  }
  return save_grey16(path, kTextWidth, kTextHeight, values);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: alzura-samples DIRECTORY\n");
    return 1;
  }
  files::prepare_process();
  const std::string dir = argv[1];
  if (!pattern_has_no_short_repeat(pattern_colour)) return 1;
  const bool ok = save_picture(dir + "/sphere.pcx", grey_ramp(), sphere_level) &&
                  save_picture(dir + "/pyramid.pcx", grey_ramp(), pyramid_level) &&
                  save_picture(dir + "/pattern.pcx", kWheel, pattern_colour) &&
                  save_torus(dir + "/torus.png") && save_cliff(dir + "/cliff.png") &&
                  save_text(dir + "/text.png");
  return ok ? 0 : 1;
}
