// Cross-checks of the JPEG, WebP and TIFF readers against Python's Pillow, an
// independent writer and reader: Pillow writes each file, and its own decoding
// (turned upright by ImageOps.exif_transpose for the Exif orientations) is what
// the readers must give.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "image/decode.h"
#include "image/encoders.h"
#include "image/external.h"

#ifndef IMAGE_TEST_PYTHON
#error "IMAGE_TEST_PYTHON must name the Python that has Pillow"
#endif

namespace {

using image::Rgb;
using image_test::Bytes;
using image_test::Ran;
using image_test::ScratchDir;

// make.py KIND PATH: writes a 13 x 7 picture of KIND to PATH and prints Pillow's
// reading of it back: "size W H", then one "pixel R G B" a pixel in raster order
// (alpha composited over black, as the readers do, rounding the same way).
constexpr const char* kMake = R"(
import sys
from PIL import Image, ImageOps
kind, path = sys.argv[1], sys.argv[2]
w, h = 13, 7
def colour(x, y):
    return ((x * 19) % 256, (y * 37) % 256, (x * y * 11 + 5) % 256)
mode = {"jpeg": "RGB", "tiff-rgb": "RGB", "tiff-rgba": "RGBA", "tiff-l": "L", "tiff-p": "P",
        "webp-rgba": "RGBA", "tiff-i16": "I;16"}[kind.split(":")[0]]
im = Image.new(mode, (w, h))
px = im.load()
for y in range(h):
    for x in range(w):
        r, g, b = colour(x, y)
        if mode == "RGB": px[x, y] = (r, g, b)
        elif mode == "RGBA": px[x, y] = (r, g, b, 0 if (x + y) % 4 == 0 else 255 if x % 2 else 100)
        elif mode == "L": px[x, y] = r
        elif mode == "I;16": px[x, y] = (x * 4099 + y * 10007) % 65536
        else: px[x, y] = (x + y) % 5
if mode == "P":
    im.putpalette([10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200, 255, 255, 255])
kind_name = kind.split(":")[0]
if kind_name == "jpeg":
    exif = Image.Exif()
    exif[0x0112] = int(kind.split(":")[1])
    im.save(path, "JPEG", quality=95, exif=exif.tobytes())
elif kind_name == "webp-rgba":
    im.save(path, "WEBP", lossless=True, exact=True)
else:
    compression = kind.split(":")[1] if ":" in kind else None
    im.save(path, "TIFF", compression=compression)
back = Image.open(path)
back.load()
if kind_name == "jpeg":
    back = ImageOps.exif_transpose(back)
print("size", back.size[0], back.size[1])
if back.mode == "I;16":
    for v in back.getdata(): print("pixel", v)
    sys.exit()
if back.mode == "RGBA":
    for r, g, b, a in back.getdata():
        print("pixel", *[(v * a + 127) // 255 for v in (r, g, b)])
    sys.exit()
for p in back.convert("RGB").getdata(): print("pixel", *p)
)";

struct PillowView {
  std::uint32_t width = 0, height = 0;
  std::vector<std::vector<int>> pixels;
};

PillowView parse(const std::string& out) {
  PillowView v;
  std::istringstream in(out);
  std::string word;
  while (in >> word) {
    if (word == "size") {
      in >> v.width >> v.height;
    } else if (word == "pixel") {
      std::string line;
      std::getline(in, line);
      std::istringstream values(line);
      std::vector<int> p;
      int x = 0;
      while (values >> x) p.push_back(x);
      v.pixels.push_back(p);
    }
  }
  return v;
}

struct Case {
  std::string kind;
  int tolerance;  // per channel; 0: exact
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.kind; }

class PillowFormats : public testing::TestWithParam<Case> {};

TEST_P(PillowFormats, WeDecodeWhatItWritesAsItReadsIt) {
  const Case& c = GetParam();
  ScratchDir dir;
  const auto script = dir.file("make.py");
  image_test::write_bytes(script, Bytes(kMake, kMake + std::string(kMake).size()));
  const auto path = dir.file("picture");
  const Ran ran = image_test::run({IMAGE_TEST_PYTHON, script.string(), c.kind, path.string()}, dir);
  ASSERT_TRUE(ran.exited && ran.status == 0) << ran.err;
  const PillowView view = parse(ran.out);
  const Bytes bytes = image_test::read_bytes(path);
  const auto colour = image::read_colour(bytes);
  const auto depth = image::read_depth(bytes);
  ASSERT_TRUE(colour.ok()) << colour.error().reason;
  ASSERT_TRUE(depth.ok()) << depth.error().reason;
  ASSERT_EQ(colour->width, view.width);
  ASSERT_EQ(colour->height, view.height);
  ASSERT_EQ(view.pixels.size(), std::size_t{view.width} * view.height);
  for (std::size_t p = 0; p < view.pixels.size(); ++p) {
    const std::vector<int>& s = view.pixels[p];
    if (s.size() == 1) {  // 16-bit grey: the depth is the sample itself
      ASSERT_EQ(depth->values[p], s[0]) << "pixel " << p;
      continue;
    }
    const Rgb got = colour->colours[colour->indices[p]];
    ASSERT_NEAR(got.r, s[0], c.tolerance) << "pixel " << p;
    ASSERT_NEAR(got.g, s[1], c.tolerance) << "pixel " << p;
    ASSERT_NEAR(got.b, s[2], c.tolerance) << "pixel " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Written, PillowFormats,
    // Pillow decodes JPEG through libjpeg too, with the same settings: the same
    // pixels within a step of rounding.
    testing::Values(Case{"jpeg:1", 1}, Case{"jpeg:2", 1}, Case{"jpeg:3", 1}, Case{"jpeg:4", 1}, Case{"jpeg:5", 1},
                    Case{"jpeg:6", 1}, Case{"jpeg:7", 1}, Case{"jpeg:8", 1}, Case{"webp-rgba", 0}, Case{"tiff-rgb", 0},
                    Case{"tiff-rgb:tiff_lzw", 0}, Case{"tiff-rgba:tiff_adobe_deflate", 0}, Case{"tiff-l", 0},
                    Case{"tiff-p", 0}, Case{"tiff-i16", 0}, Case{"tiff-rgb:packbits", 0}),
    [](const auto& info) {
      std::string name;
      for (const char ch : info.param.kind) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

}  // namespace
