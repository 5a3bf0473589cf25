// alzura-samples DIR: paints the sample pictures on a surface and saves each with
// the engine's own PCX encoder, so that every sample comes from this repo.
//   sphere.pcx   depth: a sphere, level 0 at its rim to 15 at its centre
//   pyramid.pcx  depth: a stepped pyramid of five flat levels
//   pattern.pcx  pattern: diagonal stripes crossed with checks in all 16 colours
// Both depth pictures keep colour 0 in the 100 leftmost and rightmost columns, so
// every line starts and ends on the background.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/pcx/codec.h"
#include "engine/surface/surface.h"
#include "files/files.h"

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

/// Sixteen colours that are far apart, so neighbouring pattern pixels differ.
constexpr Colormap kVivid = {
    0x00, 0x00, 0x00,  0xFF, 0x00, 0x00,  0x00, 0xC0, 0x00,  0x00, 0x40, 0xFF,
    0xFF, 0xE0, 0x00,  0xFF, 0x00, 0xFF,  0x00, 0xFF, 0xFF,  0xFF, 0xFF, 0xFF,
    0xFF, 0x80, 0x00,  0x80, 0x00, 0xFF,  0x80, 0xFF, 0x00,  0x00, 0x80, 0x80,
    0xFF, 0x80, 0xC0,  0x80, 0x40, 0x00,  0x80, 0x80, 0x80,  0x00, 0x00, 0x80};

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

/// Stripes 4 pixels wide running down to the left, their colours moved on by 8 in
/// every other square of a 16-pixel checkerboard: every row shows all 16 colours
/// within its first 100 columns, and at least 10 within its first 40.
int pattern_colour(int x, int y) { return ((x + y) / 4 + 8 * ((x / 16 + y / 16) & 1)) & 15; }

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

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: alzura-samples DIRECTORY\n");
    return 1;
  }
  files::prepare_process();
  const std::string dir = argv[1];
  const bool ok = save_picture(dir + "/sphere.pcx", grey_ramp(), sphere_level) &&
                  save_picture(dir + "/pyramid.pcx", grey_ramp(), pyramid_level) &&
                  save_picture(dir + "/pattern.pcx", kVivid, pattern_colour);
  return ok ? 0 : 1;
}
