// Cross-checks against independent implementations on this machine: pngcheck
// validates the PNGs we write, Python's Pillow decodes them and encodes PNGs of
// its own for us to decode, and netpbm converts in both directions (interlaced
// PNGs from pnmtopng, plain PNM and PAM from our raw files). Each runs as a child
// process on files in a private temporary directory.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "image/external.h"
#include "image/png_builder.h"
#include "image/png_reader.h"
#include "image/png_writer.h"
#include "image/pnm_reader.h"
#include "image/pnm_writer.h"

#ifndef IMAGE_TEST_PYTHON
#error "IMAGE_TEST_PYTHON must name the Python that has Pillow"
#endif

namespace {

using image::Rgb;
using image_test::Bytes;
using image_test::Ran;
using image_test::ScratchDir;

// Passes pictures between the image library and outside programs and compares what comes back.
// picture_of and grey_ramp compute repeatable pixels, and written_pngs encodes them in several
// colour and grey forms. A test puts its files in its own ScratchDir, runs the program there,
// requires exit status 0 and then compares pixels or searches the printed report. The two Python
// scripts print lines that pillow_view parses, so their line format and that parser must change
// together. A failed child is reported with its status and both output streams.
std::string describe(const Ran& ran) {
  return "exit " + std::to_string(ran.status) + "\nstdout:\n" + ran.out + "\nstderr:\n" + ran.err;
}

// A picture over a table of n distinct colours, every colour used.
struct IndexedPicture {
  std::uint32_t width = 7, height = 5;
  std::vector<Rgb> colours;
  // One entry per pixel, each a position in colours.
  std::vector<std::uint16_t> indices;
};

IndexedPicture picture_of(std::size_t n, std::uint32_t width = 7, std::uint32_t height = 5) {
  IndexedPicture p;
  p.width = width;
  p.height = height;
  // Multiplying by 53, which is odd, gives 256 different reds before they repeat, and green drops
  // by 40 for each further block of 256. Entries 0 and 256 thus share red 0 and blue 1 but differ
  // in green, 255 against 215.
  for (std::size_t i = 0; i < n; ++i)
    p.colours.push_back(Rgb{static_cast<std::uint8_t>(i * 53), static_cast<std::uint8_t>(255 - (i >> 8) * 40),
                            static_cast<std::uint8_t>(i * 7 + 1)});
  for (std::uint32_t i = 0; i < width * height; ++i) p.indices.push_back(static_cast<std::uint16_t>((i * 11) % n));
  // Overwrites the first n pixels with 0, 1, 2 and so on, so that each colour occurs and first
  // occurs in table order. This needs width * height to be at least n; with fewer pixels the later
  // colours may stay unused.
  for (std::size_t i = 0; i < n && i < p.indices.size(); ++i) p.indices[i] = static_cast<std::uint16_t>(i);
  return p;
}

std::vector<std::uint16_t> grey_ramp(std::uint32_t pixels) {
  std::vector<std::uint16_t> v;
  // 7919 is odd, so values do not repeat within 65536 pixels. They start at 13 and 7932 and wrap
  // at pixel 9, where 71284 becomes 5748, which exercises both bytes of a 16-bit sample.
  for (std::uint32_t i = 0; i < pixels; ++i) v.push_back(static_cast<std::uint16_t>((i * 7919u + 13) % 65536));
  return v;
}

// The last value holds a non-ASCII letter as UTF-8. Its literal is split because the hex escape
// would otherwise take the following "a" as another digit. DecodesWhatWeWrite repeats these texts
// and the 300 dpi, so both places must agree.
const image::WriteOptions kOptions{
    .text = {{"Software", "alz"}, {"Parameters", "depth 16, separation 90"}, {"Comment", "ma\xc3\xb1" "ana"}},
    .dpi = 300};

// The name does more than label a failure: it becomes the file name, and DecodesWhatWeWrite picks
// its comparison from the prefixes "grey" and "grey8".
struct Written {
  std::string name;
  Bytes png;
};

std::vector<Written> written_pngs() {
  std::vector<Written> out;
  for (const std::size_t n : {2, 4, 16, 256, 300}) {
    // The 7 x 5 picture has only 35 pixels, too few to show 256 or 300 colours, so those use 20 x
    // 16 = 320. The count of 300 also exceeds the 256 entries a PNG palette can hold, which forces
    // a form without a palette.
    const IndexedPicture p = picture_of(n, n > 35 ? 20 : 7, n > 35 ? 16 : 5);
    out.push_back({"colours" + std::to_string(n),
                   image::write_png_colour(p.width, p.height, p.indices, p.colours, kOptions).value()});
  }
  out.push_back({"grey8", image::write_png_grey(7, 5, grey_ramp(35), image::GreyDepth::bits8, kOptions).value()});
  out.push_back({"grey16", image::write_png_grey(7, 5, grey_ramp(35), image::GreyDepth::bits16, kOptions).value()});
  // Several blocks of image data, the last one short, compressed on several threads.
  image::WriteOptions threaded = kOptions;
  threaded.threads = 3;
  for (const std::size_t n : {16, 300}) {
    const IndexedPicture p = picture_of(n, 150, 131);
    out.push_back({"colours" + std::to_string(n) + "-blocks",
                   image::write_png_colour(p.width, p.height, p.indices, p.colours, threaded).value()});
  }
  out.push_back({"grey8-blocks", image::write_png_grey(150, 131, grey_ramp(150 * 131), image::GreyDepth::bits8, threaded).value()});
  out.push_back({"grey16-blocks", image::write_png_grey(150, 131, grey_ramp(150 * 131), image::GreyDepth::bits16, threaded).value()});
  return out;
}

TEST(PngcheckTest, AcceptsEveryKindWeWrite) {
  ScratchDir dir;
  for (const Written& w : written_pngs()) {
    SCOPED_TRACE(w.name);
    const auto path = dir.file(w.name + ".png");
    image_test::write_bytes(path, w.png);
    // The -v switch makes pngcheck list the chunks and keywords that the expectations below search
    // for.
    const Ran ran = image_test::run({"pngcheck", "-v", path.string()}, dir);
    ASSERT_TRUE(ran.exited && ran.status == 0) << describe(ran);
    EXPECT_NE(ran.out.find("No errors detected"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("keyword: Software"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("keyword: Parameters"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("chunk iTXt"), std::string::npos) << ran.out;
    // PNG stores whole pixels per metre: 300 / 0.0254 is 11811.02, kept as 11811.
    EXPECT_NE(ran.out.find("11811x11811 pixels/meter (300 dpi)"), std::string::npos) << ran.out;
  }
}

// What Pillow makes of a PNG: its size, mode, text, dpi and pixels (RGB triples
// for palette and colour pictures, single values for grey ones).
struct PillowView {
  std::uint32_t width = 0, height = 0;
  std::string mode;
  std::vector<std::pair<std::string, std::string>> text;
  int dpi = 0;
  // One inner vector per pixel, as long as the number of samples printed: 1 for grey, 2 for LA, 3
  // for RGB, 4 for RGBA.
  std::vector<std::vector<int>> pixels;
};

// Keys and values are printed in hex so that spaces and non-ASCII letters survive the splitting
// into words in pillow_view. The dpi is rounded because the stored 11811 pixels per metre come
// back as slightly less than 300.
const char* const kPillowDump = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
print("size", im.size[0], im.size[1])
print("mode", im.mode)
for key, value in im.text.items():
    print("text", key.encode("latin-1").hex(), str(value).encode("utf-8").hex())
if "dpi" in im.info:
    print("dpi", round(im.info["dpi"][0]))
data = im.convert("RGB").getdata() if im.mode in ("P", "RGB", "1") else im.getdata()
for p in data:
    print("pixel", *(p if isinstance(p, tuple) else (p,)))
)";

std::string unhex(const std::string& hex) {
  std::string out;
  // Takes two digits at a time, so "6d61" gives "ma"; a single digit left at the end is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Rebuilds a PillowView from the scripts' output, one line at a time, choosing by the first word.
// Lines with another first word are skipped, and fields whose line is absent keep their defaults,
// as happens with kPillowMake, which prints only pixels.
PillowView pillow_view(const std::string& output) {
  PillowView v;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "size") words >> v.width >> v.height;
    else if (what == "mode") words >> v.mode;
    else if (what == "dpi") words >> v.dpi;
    else if (what == "text") {
      std::string key, value;
      // An empty text value prints no second word; value then stays empty and decodes to an empty
      // string.
      words >> key >> value;
      v.text.emplace_back(unhex(key), unhex(value));
    } else if (what == "pixel") {
      std::vector<int> samples;
      int s = 0;
      while (words >> s) samples.push_back(s);
      v.pixels.push_back(samples);
    }
  }
  return v;
}

TEST(PillowTest, DecodesWhatWeWrite) {
  ScratchDir dir;
  const auto script = dir.file("dump.py");
  // The length comes from a std::string, so the script is written without its terminating zero.
  image_test::write_bytes(script, Bytes(kPillowDump, kPillowDump + std::string(kPillowDump).size()));
  const std::vector<std::pair<std::string, std::string>> text = {
      {"Software", "alz"}, {"Parameters", "depth 16, separation 90"}, {"Comment", "ma\xc3\xb1" "ana"}};
  for (const Written& w : written_pngs()) {
    SCOPED_TRACE(w.name);
    const auto path = dir.file(w.name + ".png");
    image_test::write_bytes(path, w.png);
    const Ran ran = image_test::run({IMAGE_TEST_PYTHON, script.string(), path.string()}, dir);
    ASSERT_TRUE(ran.exited && ran.status == 0) << describe(ran);
    const PillowView view = pillow_view(ran.out);
    // Compares the whole list, so the order of the texts counts as well as their content.
    EXPECT_EQ(view.text, text);
    EXPECT_EQ(view.dpi, 300);
    // Pillow's pixels are checked against our own reader's result for the same bytes, so this test
    // covers writer and reader together.
    const auto ours = image::read_png_colour(w.png);
    ASSERT_TRUE(ours.ok()) << ours.error().reason;
    ASSERT_EQ(view.width, ours->width);
    ASSERT_EQ(view.height, ours->height);
    ASSERT_EQ(view.pixels.size(), ours->indices.size());
    if (w.name.rfind("grey", 0) == 0) {
      const auto depth = image::read_png_depth(w.png);
      ASSERT_TRUE(depth.ok());
      // read_png_depth widens 8-bit samples to 16 bits by multiplying by 257, so 171 arrives as
      // 43947 and the division restores 171. 16-bit samples need no scaling.
      const int scale = w.name.rfind("grey8", 0) == 0 ? 257 : 1;
      for (std::size_t p = 0; p < view.pixels.size(); ++p)
        ASSERT_EQ(view.pixels[p], std::vector<int>{depth->values[p] / scale}) << "pixel " << p;
    } else {
      for (std::size_t p = 0; p < view.pixels.size(); ++p) {
        const Rgb c = ours->colours[ours->indices[p]];
        ASSERT_EQ(view.pixels[p], (std::vector<int>{c.r, c.g, c.b})) << "pixel " << p;
      }
    }
  }
}

// Pillow encodes a 9 x 6 picture in one mode and prints the pixels it encoded.
const char* const kPillowMake = R"(
import sys
from PIL import Image
mode, path = sys.argv[1], sys.argv[2]
w, h = 9, 6
def value(x, y, c):
    return (x * 29 + y * 41 + c * 67 + x * y * 3) % 256
if mode == "I;16":
    im = Image.new("I", (w, h))
    im.putdata([(x * 7001 + y * 1237) % 65536 for y in range(h) for x in range(w)])
    im = im.convert("I;16")
elif mode in ("1", "L"):
    im = Image.new("L", (w, h))
    im.putdata([value(x, y, 0) for y in range(h) for x in range(w)])
    im = im.convert(mode)
elif mode == "P":
    im = Image.new("RGB", (w, h))
    im.putdata([(value(x, y, 0) & 0xE0, value(x, y, 1) & 0xC0, 99) for y in range(h) for x in range(w)])
    im = im.convert("P", palette=Image.ADAPTIVE, colors=12)
elif mode == "LA":
    im = Image.new("LA", (w, h))
    im.putdata([(value(x, y, 0), value(x, y, 1)) for y in range(h) for x in range(w)])
else:
    channels = len(mode)
    im = Image.new(mode, (w, h))
    im.putdata([tuple(value(x, y, c) for c in range(channels)) for y in range(h) for x in range(w)])
im.save(path, optimize=(mode == "P"))
back = Image.open(path)
back.load()
data = back.getdata() if mode in ("I;16", "L", "LA", "RGBA") else back.convert("RGB").getdata()
for p in data:
    print("pixel", *(p if isinstance(p, tuple) else (p,)))
)";

TEST(PillowTest, WeDecodeWhatItWrites) {
  ScratchDir dir;
  const auto script = dir.file("make.py");
  image_test::write_bytes(script, Bytes(kPillowMake, kPillowMake + std::string(kPillowMake).size()));
  // These are Pillow mode names, passed to kPillowMake as its first argument. Each round
  // overwrites the same pillow.png.
  for (const std::string mode : {"1", "L", "I;16", "P", "RGB", "LA", "RGBA"}) {
    SCOPED_TRACE(mode);
    const auto path = dir.file("pillow.png");
    const Ran ran = image_test::run({IMAGE_TEST_PYTHON, script.string(), mode, path.string()}, dir);
    ASSERT_TRUE(ran.exited && ran.status == 0) << describe(ran);
    const PillowView view = pillow_view(ran.out);
    const Bytes png = image_test::read_bytes(path);
    const auto depth = image::read_png_depth(png);
    const auto colour = image::read_png_colour(png);
    // Both readers must accept each mode, though the depth values are compared only for "I;16" and
    // "L".
    ASSERT_TRUE(depth.ok()) << depth.error().reason;
    ASSERT_TRUE(colour.ok()) << colour.error().reason;
    ASSERT_EQ(depth->width, 9u);
    ASSERT_EQ(depth->height, 6u);
    ASSERT_EQ(view.pixels.size(), 54u);
    for (std::size_t p = 0; p < 54; ++p) {
      SCOPED_TRACE("pixel " + std::to_string(p));
      const std::vector<int>& s = view.pixels[p];
      const Rgb c = colour->colours[colour->indices[p]];
      if (mode == "I;16") {
        ASSERT_EQ(depth->values[p], s[0]);
      } else if (mode == "L") {
        // 8-bit grey fills the 16-bit range: 255 * 257 = 65535.
        ASSERT_EQ(depth->values[p], s[0] * 257);
        ASSERT_EQ(c, (Rgb{static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[0]),
                          static_cast<std::uint8_t>(s[0])}));
      } else if (mode == "LA" || mode == "RGBA") {
        const int alpha = s.back();
        // Transparent pixels are expected blended over black, rounded to the nearest value. For v
        // = 200 and alpha = 130, (26000 + 127) / 255 gives 102, where plain division would give
        // 101.
        const auto over_black = [&](int v) { return static_cast<std::uint8_t>((v * alpha + 127) / 255); };
        const Rgb expected = mode == "LA" ? Rgb{over_black(s[0]), over_black(s[0]), over_black(s[0])}
                                          : Rgb{over_black(s[0]), over_black(s[1]), over_black(s[2])};
        ASSERT_EQ(c, expected);
      } else {
        // Modes "1", "P" and "RGB" end up here; the script converts them to RGB before printing,
        // so s has three samples.
        ASSERT_EQ(c, (Rgb{static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]),
                          static_cast<std::uint8_t>(s[2])}));
      }
    }
  }
}

TEST(NetpbmTest, InterlacedPngsFromPnmtopngDecodeToTheSource) {
  ScratchDir dir;
  // 23 x 19 = 437 pixels, enough to use all 300 colours.
  const IndexedPicture many = picture_of(300, 23, 19);
  const auto ppm = image::write_ppm(many.width, many.height, many.indices, many.colours);
  const auto pgm = image::write_pgm(13, 11, grey_ramp(13 * 11), image::GreyDepth::bits16);
  ASSERT_TRUE(ppm.ok() && pgm.ok());
  image_test::write_bytes(dir.file("in.ppm"), ppm.value());
  image_test::write_bytes(dir.file("in.pgm"), pgm.value());
  for (const std::string name : {"in.ppm", "in.pgm"}) {
    SCOPED_TRACE(name);
    // The shell is needed for the redirection, and the relative names work because run starts the
    // child inside dir.
    const Ran ran = image_test::run({"sh", "-c", "pnmtopng -interlace " + name + " > out.png"}, dir);
    ASSERT_TRUE(ran.exited && ran.status == 0) << describe(ran);
    const Bytes png = image_test::read_bytes(dir.file("out.png"));
    // Byte 12 of IHDR is the interlace method, and 1 means Adam7. Without this check the test
    // could pass without reaching the interlaced path.
    ASSERT_EQ(image_test::chunk_data(png, "IHDR").at(12), 1) << "pnmtopng wrote it interlaced";
    const Bytes source = image_test::read_bytes(dir.file(name));
    if (name == "in.pgm") {
      const auto ours = image::read_png_depth(png);
      // The source file goes through our own PGM reader, so both sides hold values as the library
      // presents them.
      const auto expected = image::read_pnm_depth(source);
      ASSERT_TRUE(ours.ok()) << ours.error().reason;
      EXPECT_EQ(ours->values, expected->values);
      EXPECT_EQ(ours->input_bits, 16u);
    } else {
      // pnmtopng may choose a palette of its own order: compare the pixels.
      const auto ours = image::read_png_colour(png);
      ASSERT_TRUE(ours.ok()) << ours.error().reason;
      ASSERT_EQ(ours->indices.size(), many.indices.size());
      for (std::size_t p = 0; p < many.indices.size(); ++p)
        ASSERT_EQ(ours->colours[ours->indices[p]], many.colours[many.indices[p]]) << "pixel " << p;
    }
  }
}

TEST(NetpbmTest, ItsConversionsOfOurFilesReadBackTheSame) {
  ScratchDir dir;
  const IndexedPicture few = picture_of(5, 6, 4);
  const std::vector<std::uint16_t> grey = grey_ramp(6 * 4);
  image_test::write_bytes(dir.file("colour.png"),
                          image::write_png_colour(few.width, few.height, few.indices, few.colours).value());
  image_test::write_bytes(dir.file("grey.png"), image::write_png_grey(6, 4, grey, image::GreyDepth::bits16).value());
  image_test::write_bytes(dir.file("colour.ppm"), image::write_ppm(6, 4, few.indices, few.colours).value());
  image_test::write_bytes(dir.file("grey.pgm"), image::write_pgm(6, 4, grey, image::GreyDepth::bits16).value());

  // The grey flag chooses the reader and the expected data, so it must match the kind of file
  // named in the command.
  struct Conversion {
    const char* command;
    bool grey;
  };
  const Conversion conversions[] = {{"pngtopam colour.png", false}, {"pngtopam grey.png", true},
                                    {"pamtopam < colour.ppm", false}, {"pamtopam < grey.pgm", true},
                                    {"pnmtoplainpnm colour.ppm", false}, {"pnmtoplainpnm grey.pgm", true}};
  for (const Conversion& c : conversions) {
    SCOPED_TRACE(c.command);
    // The converted picture goes to out.pnm, while the tool's messages still reach ran.err for
    // describe.
    const Ran ran = image_test::run({"sh", "-c", std::string(c.command) + " > out.pnm"}, dir);
    ASSERT_TRUE(ran.exited && ran.status == 0) << describe(ran);
    const Bytes converted = image_test::read_bytes(dir.file("out.pnm"));
    if (c.grey) {
      const auto map = image::read_pnm_depth(converted);
      ASSERT_TRUE(map.ok()) << map.error().reason;
      EXPECT_EQ(map->values, grey);
    } else {
      const auto picture = image::read_pnm_colour(converted);
      ASSERT_TRUE(picture.ok()) << picture.error().reason;
      // PNM carries no colour table, so the reader has to build one. Tables can be compared
      // directly because picture_of makes the five colours first appear in the order 0 to 4.
      EXPECT_EQ(picture->colours, few.colours);
      EXPECT_EQ(picture->indices, few.indices);
    }
  }
}

}  // namespace
