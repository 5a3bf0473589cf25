// alzura-samples DIR: paints the sample pictures on a surface and saves each with
// the engine's own PCX encoder, so that every sample comes from this repo.
//   sphere.pcx   depth: a sphere, level 0 at its rim to 15 at its centre
//   pyramid.pcx  depth: a stepped pyramid of five flat levels
//   pattern.pcx  pattern: colour contours of a sum of waves, in all 16 colours
//   torus.png    depth map for alz: a smooth torus, 1280 x 720, 16-bit grey PNG
// Both depth pictures keep colour 0 in the 100 leftmost and rightmost columns, so
// every line starts and ends on the background. No line of the pattern repeats
// itself within 100 pixels; the tool checks that before it writes anything.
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
                  save_torus(dir + "/torus.png");
  return ok ? 0 : 1;
}
