// alz view through its command line, run in process: on stereograms that the built alz and
// netpbm's pamstereogram made from a known depth map, its outputs read back and set
// against the views of that map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "alz/in_process.h"
#include "alz/pictures.h"
#include "image/decode.h"
#include "image/png_writer.h"
#include "linked/settings.h"
#include "reveal/centred.h"
#include "support/fixtures.h"
#include "view/views.h"

#ifndef ALZ_BINARY
#error "ALZ_BINARY must name the built alz"
#endif
#ifndef ALZURA_BINARY
#error "ALZURA_BINARY must name the built alzura"
#endif
#ifndef SAMPLES_DIR
#error "SAMPLES_DIR must name the shipped samples"
#endif
#ifndef PILLOW_PYTHON
#error "PILLOW_PYTHON must name a Python with Pillow"
#endif

namespace {

using testing_support::TempDir;

constexpr int kWidth = 400;
constexpr int kHeight = 100;

using alz_test::Ran;

/// alz view with `words`, run by the program's own command line.
Ran alz_view(std::vector<std::string> words) {
  words.insert(words.begin(), "view");
  return alz_test::run_in_process(std::move(words));
}

std::string describe(const Ran& run) { return "status " + std::to_string(run.status) + ", stderr: " + run.err; }

/// 16-bit depths: the far plane, a disc halfway and a square at the near plane.
std::vector<std::uint16_t> scene() {
  std::vector<std::uint16_t> depths(static_cast<std::size_t>(kWidth) * kHeight, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint16_t z = 0;
      const double dx = x - 130.0, dy = y - 50.0;
      if (dx * dx + dy * dy < 35.0 * 35.0) z = 32767;
      if (x >= 230 && x < 300 && y >= 20 && y < 80) z = 65535;
      depths[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = z;
    }
  }
  return depths;
}

image::ColourPicture read_picture(const std::filesystem::path& path) {
  auto read = image::read_colour(testing_support::read_file(path));
  if (!read.ok()) throw std::runtime_error("cannot read " + path.string());
  return std::move(read.value());
}

image::Rgb rgb_at(const image::ColourPicture& p, int x, int y) {
  return p.colours[p.indices[static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x)]];
}

/// How a stereogram of the scene is made, and how alz view is told to read it.
struct Source {
  const char* name;
  std::string command;               // {map}, {map8} (8-bit PGM) and {out} stand for the files
  std::string extension;             // of {out}
  std::vector<std::string> reading;  // alz view's options for it
  bool centred;                      // pairs centred on their point (linked, pamstereogram)
  bool cross_eyed = false;
  int far_shift = 0;                 // the classic period, the centred far separation
  int depth = 0;                     // classic: the levels; centred: from the geometry
  reveal::Geometry geometry{};
};

const std::string kAlz = ALZ_BINARY;

std::vector<Source> sources() {
  return {
      {"alz make, classic", kAlz + " make {map} -o {out} --method classic --dpi 60 -q", ".png", {}, false, false, 75, 15},
      {"alz make, classic, crossed", kAlz + " make {map} -o {out} --method classic --dpi 60 --cross-eyed -q", ".png", {}, false, true,
       75, 15},
      // Without its parameters the period and depth are estimated.
      {"alz make, classic, as a PPM", kAlz + " make {map} -o {out} --method classic --dpi 60 -q", ".ppm", {}, false, false, 75, 15},
      {"alz make, linked", kAlz + " make {map} -o {out} --dpi 60 --method linked -q", ".png", {}, true, false, 0, 0,
       {150.0, 1.0 / 3.0, 1}},
      // The default method, in both eye modes.
      {"alz make (linked by default)", kAlz + " make {map} -o {out} --dpi 60 -q", ".png", {}, true, false, 0, 0,
       {150.0, 1.0 / 3.0, 1}},
      {"alz make, linked, crossed", kAlz + " make {map} -o {out} --dpi 60 --cross-eyed -q", ".ppm", {}, true, true, 0, 0,
       {150.0, 1.0 / 3.0, 1}},
      {"pamstereogram", "pamstereogram -color -randomseed 2 -dpi 60 -eyesep 2.5 -depth 0.333333 {map8} > {out}",
       ".pam", {"--method", "linked", "--dpi", "60", "--eye-sep", "2.5", "--depth-of-field", "0.333333"}, true, false,
       0, 0, {150.0, 0.333333, 1}},
  };
}

std::string replaced(std::string text, const std::string& key, const std::string& value) {
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) text.replace(at, key.size(), value);
  return text;
}

/// Writes the scene as a 16-bit PNG and an 8-bit PGM (for pamstereogram).
void write_maps(const TempDir& dir) {
  const auto depths = scene();
  auto png = image::write_png_grey(kWidth, kHeight, depths, image::GreyDepth::bits16);
  ASSERT_TRUE(png.ok());
  testing_support::write_file(dir.path() / "map.png", png.value());
  std::vector<std::uint8_t> pgm;
  const std::string header = "P5\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  pgm.assign(header.begin(), header.end());
  for (const auto d : depths) pgm.push_back(static_cast<std::uint8_t>((d + 128) / 257));
  testing_support::write_file(dir.path() / "map.pgm", pgm);
}

std::filesystem::path make_stereogram(const TempDir& dir, const Source& source, int i) {
  const auto out = dir.path() / ("stereo-" + std::to_string(i) + source.extension);
  std::string command = replaced(source.command, "{map8}", "'" + dir.file("map.pgm") + "'");
  command = replaced(command, "{map}", "'" + dir.file("map.png") + "'");
  command = replaced(command, "{out}", "'" + out.string() + "'") + " 2> /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

/// The true levels of the scene as the source made it.
std::vector<std::uint16_t> true_levels(const Source& source) {
  std::vector<std::uint16_t> depths = scene();
  if (source.extension == ".pam") {
    for (auto& d : depths) d = static_cast<std::uint16_t>((d + 128) / 257 * 257);  // pamstereogram's 8-bit map
  }
  if (source.centred) return reveal::true_levels(depths, source.geometry);
  std::vector<std::uint16_t> levels(depths.size());
  for (std::size_t i = 0; i < depths.size(); ++i) {
    levels[i] = static_cast<std::uint16_t>(std::lround(depths[i] * source.depth / 65535.0));
  }
  return levels;
}

/// The views of the true map over the stereogram's own colours. A crossed linked
/// picture pairs its pixels by the depth turned front to back: its texture is read
/// at those pairs and shown at the true levels.
view::Views true_views(const image::ColourPicture& stereo, const Source& source, const std::vector<std::uint16_t>& truth) {
  const reveal::Picture p{stereo.indices, static_cast<int>(stereo.width), static_cast<int>(stereo.height)};
  const int far = source.centred ? reveal::level_range(source.geometry).far_shift : source.far_shift;
  const auto place = source.centred ? reveal::PairPlace::centred : reveal::PairPlace::right_end;
  std::vector<std::uint16_t> pairs = truth;
  if (source.centred && source.cross_eyed) {
    std::vector<std::uint16_t> turned = scene();
    for (auto& d : turned) d = linked::cross_eyed_depth(d);
    pairs = reveal::true_levels(turned, source.geometry);
  }
  return view::render_views(view::texture_of(p, pairs, place, far), truth, p.width, p.height);
}

/// Pixels away from depth edges (the true levels one value within `reach` along the
/// line) and from the line's ends.
bool away(const std::vector<std::uint16_t>& truth, int x, int y, int reach, int margin) {
  if (x < margin || x >= kWidth - margin) return false;
  const std::size_t row = static_cast<std::size_t>(y) * kWidth;
  for (int i = std::max(0, x - reach); i <= std::min(kWidth - 1, x + reach); ++i) {
    if (truth[row + static_cast<std::size_t>(i)] != truth[row + static_cast<std::size_t>(x)]) return false;
  }
  return true;
}

// Every kind of output from every kind of stereogram: the side-by-side pair and the
// wiggle frames hold the views of the true map (both eyes' orders), the anaglyph
// their channels, the relief is lit from the left.
TEST(ViewCommand, OutputsHoldTheViewsOfTheMap) {
  ASSERT_EQ(std::system("command -v pamstereogram > /dev/null"), 0) << "netpbm's pamstereogram is not on PATH";
  TempDir dir;
  write_maps(dir);
  const auto all = sources();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Source& source = all[i];
    SCOPED_TRACE(source.name);
    const auto stereo_path = make_stereogram(dir, source, static_cast<int>(i));
    const image::ColourPicture stereo = read_picture(stereo_path);
    ASSERT_EQ(stereo.width, static_cast<std::uint32_t>(kWidth));
    const auto truth = true_levels(source);
    const view::Views want = true_views(stereo, source, truth);
    auto want_rgb = [&](const view::IndexedView& v, int x, int y) {
      return stereo.colours[v.indices[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)]];
    };

    auto run = [&](const std::string& out, std::vector<std::string> words) {
      words.insert(words.begin(), {stereo_path.string(), "-o", dir.file(out)});
      words.insert(words.end(), source.reading.begin(), source.reading.end());
      const Ran r = alz_view(words);
      EXPECT_EQ(r.status, 0) << describe(r);
      EXPECT_EQ(r.err, "");
      return read_picture(dir.path() / out);
    };
    const image::ColourPicture parallel = run("pair.png", {"--side-by-side"});
    const image::ColourPicture crossed = run("crossed.png", {"--side-by-side", "--cross-eyed", "--gap", "10"});
    const image::ColourPicture anaglyph = run("anaglyph.png", {});
    const image::ColourPicture colour = run("colour.ppm", {"--anaglyph", "--colour"});
    ASSERT_EQ(parallel.width, 2u * kWidth);
    ASSERT_EQ(crossed.width, 2u * kWidth + 10);
    ASSERT_EQ(anaglyph.width, static_cast<std::uint32_t>(kWidth));
    ASSERT_EQ(colour.width, static_cast<std::uint32_t>(kWidth));

    const int far = source.centred ? reveal::level_range(source.geometry).far_shift : source.far_shift;
    const int top = source.centred ? reveal::level_range(source.geometry).depth : source.depth;
    long pixels = 0, equal = 0, crossed_equal = 0, anaglyph_equal = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = kWidth; x < kWidth + 10; ++x) EXPECT_EQ(rgb_at(crossed, x, y), (image::Rgb{0, 0, 0}));
      for (int x = 0; x < kWidth; ++x) {
        if (!away(truth, x, y, top + 2, far)) continue;
        ++pixels;
        const image::Rgb l = want_rgb(want.left, x, y), r = want_rgb(want.right, x, y);
        equal += rgb_at(parallel, x, y) == l && rgb_at(parallel, kWidth + x, y) == r;
        crossed_equal += rgb_at(crossed, x, y) == r && rgb_at(crossed, kWidth + 10 + x, y) == l;
        anaglyph_equal += rgb_at(colour, x, y) == image::Rgb{l.r, r.g, r.b};
      }
    }
    std::printf("%s: %ld pixels away from edges, side-by-side %.4f, crossed %.4f, colour anaglyph %.4f\n",
                source.name, pixels, static_cast<double>(equal) / static_cast<double>(pixels),
                static_cast<double>(crossed_equal) / static_cast<double>(pixels),
                static_cast<double>(anaglyph_equal) / static_cast<double>(pixels));
    ASSERT_GT(pixels, kWidth * kHeight / 4);
    EXPECT_GE(static_cast<double>(equal) / static_cast<double>(pixels), 0.99);
    EXPECT_GE(static_cast<double>(crossed_equal) / static_cast<double>(pixels), 0.99);
    EXPECT_GE(static_cast<double>(anaglyph_equal) / static_cast<double>(pixels), 0.99);
    // The grey anaglyph: red and cyan from two greys, green and blue one.
    for (std::size_t p = 0; p < anaglyph.indices.size(); ++p) {
      const image::Rgb c = anaglyph.colours[anaglyph.indices[p]];
      ASSERT_EQ(c.g, c.b);
    }

    // The relief: the near square's left side faces the light, its right side not.
    const image::ColourPicture relief = run("relief.png", {"--relief", "--tint", "ffc080"});
    ASSERT_EQ(relief.width, static_cast<std::uint32_t>(kWidth));
    // Over its rows, its left side is brighter than the far plane on average and its
    // right side darker (wherever the reveal puts the edges within a few pixels).
    const image::Rgb flat = rgb_at(relief, 20, 50);
    auto mean_red = [&](int x0, int x1) {
      double sum = 0;
      for (int y = 25; y < 75; ++y) {
        for (int x = x0; x < x1; ++x) sum += rgb_at(relief, x, y).r;
      }
      return sum / (50.0 * (x1 - x0));
    };
    EXPECT_GT(mean_red(220, 250), flat.r + 5.0);
    EXPECT_LT(mean_red(285, 315), flat.r - 5.0);
    EXPECT_GT(flat.r, flat.g);
    EXPECT_GT(flat.g, flat.b);

    // The wiggle: a looping GIF of the two views, read back by Pillow.
    std::vector<std::string> words = {stereo_path.string(), "-o", dir.file("wiggle.gif"), "--wiggle", "--delay", "20"};
    words.insert(words.end(), source.reading.begin(), source.reading.end());
    const Ran w = alz_view(words);
    ASSERT_EQ(w.status, 0) << describe(w);
    const std::string frames = dir.file("frame");
    const std::string python = std::string(PILLOW_PYTHON) +
                               " -c \"import sys; from PIL import Image, ImageSequence; im = Image.open(sys.argv[1]); "
                               "print(im.n_frames, im.info.get('duration'), im.info.get('loop')); "
                               "[f.convert('RGB').save(sys.argv[2] + str(i) + '.png') for i, f in "
                               "enumerate(ImageSequence.Iterator(im))]\" '" +
                               dir.file("wiggle.gif") + "' '" + frames + "' > '" + dir.file("gif.txt") + "'";
    ASSERT_EQ(std::system(python.c_str()), 0) << python;
    const auto said = testing_support::read_file(dir.path() / "gif.txt");
    EXPECT_EQ(std::string(said.begin(), said.end()), "2 200 0\n");
    const image::ColourPicture first = read_picture(frames + "0.png");
    const image::ColourPicture second = read_picture(frames + "1.png");
    // 16 colours, or pamstereogram's thousands cut down to a GIF's 256 (6 values a
    // channel at the worst, within half of 255 / 5): compare with the side-by-side
    // pair.
    long frame_equal = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        auto close = [](image::Rgb a, image::Rgb b) {
          return std::abs(a.r - b.r) <= 26 && std::abs(a.g - b.g) <= 26 && std::abs(a.b - b.b) <= 26;
        };
        frame_equal += close(rgb_at(first, x, y), rgb_at(parallel, x, y)) &&
                       close(rgb_at(second, x, y), rgb_at(parallel, kWidth + x, y));
      }
    }
    EXPECT_EQ(frame_equal, static_cast<long>(kWidth) * kHeight);
  }
}

TEST(ViewCommand, BadInputsAndCommandLines) {
  TempDir dir;
  write_maps(dir);
  const std::string map = dir.file("map.png");
  const std::string stereo = dir.file("stereo.png");
  ASSERT_EQ(std::system((kAlz + " make '" + map + "' -o '" + stereo + "' --method classic --dpi 60 -q").c_str()), 0);
  struct Case {
    const char* name;
    std::vector<std::string> words;
    int status;
    std::string message;  // the start of standard error
  };
  const std::string missing = dir.file("missing.png");
  const std::vector<Case> cases = {
      {"a depth map is no stereogram", {map, "-o", dir.file("out.png")}, 1, "alz: " + map + ": not a stereogram: "},
      {"a missing input", {missing, "-o", dir.file("out.png")}, 1, "alz: " + missing + ": "},
      {"the output is the input", {stereo, "-o", stereo}, 1, "alz: " + stereo + ": the output " + stereo + " is the input"},
      {"two kinds", {stereo, "-o", dir.file("out.png"), "--relief", "--wiggle"}, 2, ""},
      {"a wiggle named .png", {stereo, "-o", dir.file("out.png"), "--wiggle"}, 2, "alz: a wiggle is a GIF"},
      {"an anaglyph named .gif", {stereo, "-o", dir.file("out.gif")}, 2, "alz: cannot write"},
      {"crossed eyes for an anaglyph", {stereo, "-o", dir.file("out.png"), "--cross-eyed"}, 2,
       "alz: --cross-eyed applies to --side-by-side only"},
      {"a bad tint", {stereo, "-o", dir.file("out.png"), "--relief", "--tint", "red"}, 2, "alz: --tint takes"},
      {"linked options on a classic picture", {stereo, "-o", dir.file("out.png"), "--dpi", "60"}, 2,
       "alz: " + stereo + ": --dpi, --eye-sep"},
      {"a depth not below the period", {stereo, "-o", dir.file("out.png"), "--period", "20", "--depth", "20"}, 2,
       "alz: --depth 20 must be below the period"},
      {"no output", {stereo}, 2, ""},
      {"an empty output name", {stereo, "-o", ""}, 2, "alz: the output name is empty"},
      // The output is refused before the input is read.
      {"an output in no directory", {missing, "-o", dir.file("none/out.png")}, 1,
       "alz: " + missing + ": cannot write " + dir.file("none/out.png") + ": No such file or directory\n"},
      {"a given depth too deep for the picture's period", {stereo, "-o", dir.file("out.png"), "--depth", "500"}, 2,
       "alz: " + stereo + ": the period is "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran r = alz_view(c.words);
    EXPECT_EQ(r.status, c.status) << describe(r);
    EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.gif"));
  }
  // Standard output takes the picture.
  const Ran piped = alz_view({stereo, "-o", "-", "--side-by-side"});
  ASSERT_EQ(piped.status, 0) << describe(piped);
  EXPECT_EQ(piped.out.substr(1, 3), "PNG");
}

// alzura's pictures carry no parameters: their period and depth are estimated, and
// the side-by-side pair holds the views of the map they were made from, for parallel
// eyes and (told so) for crossed ones.
TEST(ViewCommand, AlzurasPicturesGiveTheViewsOfTheirMapByTheEstimate) {
  TempDir dir;
  const std::filesystem::path map = std::filesystem::path(SAMPLES_DIR) / "pyramid.pcx";
  auto depth = alz::read_indexed(testing_support::read_file(map));
  ASSERT_TRUE(depth.ok()) << depth.reason();
  const int width = static_cast<int>(depth.value().width), height = static_cast<int>(depth.value().height);
  const std::vector<std::uint16_t>& truth = depth.value().indices;  // the map's colour index is its level
  constexpr int kPeriod = 70, kDepth = 15;
  for (const int caso : {0, 1}) {
    SCOPED_TRACE(caso == 0 ? "parallel" : "crossed");
    const std::string stereo = dir.file("alzura" + std::to_string(caso) + ".pcx");
    const std::string command = std::string(ALZURA_BINARY) + " '" + map.string() + "' '" + stereo + "' " +
                                std::to_string(kPeriod) + " " + std::to_string(caso) + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> words = {stereo, "-o", dir.file("pair.png"), "--side-by-side"};
    if (caso == 1) words.push_back("--made-cross-eyed");
    const Ran r = alz_view(words);
    ASSERT_EQ(r.status, 0) << describe(r);
    const image::ColourPicture pair = read_picture(dir.path() / "pair.png");
    ASSERT_EQ(pair.width, 2u * static_cast<std::uint32_t>(width));

    auto made = alz::read_indexed(testing_support::read_file(stereo));
    ASSERT_TRUE(made.ok()) << made.reason();
    const reveal::Picture p{made.value().indices, width, height};
    const view::Views want =
        view::render_views(view::texture_of(p, truth, reveal::PairPlace::right_end, kPeriod), truth, width, height);
    long pixels = 0, equal = 0;
    for (int y = 0; y < height; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      for (int x = kPeriod; x < width - kPeriod; ++x) {
        bool flat = true;
        for (int i = x - kDepth - 2; i <= x + kDepth + 2 && flat; ++i) {
          flat = truth[row + static_cast<std::size_t>(i)] == truth[row + static_cast<std::size_t>(x)];
        }
        if (!flat) continue;
        ++pixels;
        const auto at = row + static_cast<std::size_t>(x);
        equal += rgb_at(pair, x, y) == made.value().colours[want.left.indices[at]] &&
                 rgb_at(pair, width + x, y) == made.value().colours[want.right.indices[at]];
      }
    }
    std::printf("alzura, %s: %ld pixels away from edges, side-by-side %.4f\n", caso == 0 ? "parallel" : "crossed",
                pixels, static_cast<double>(equal) / static_cast<double>(pixels));
    ASSERT_GT(pixels, width * height / 4);
    EXPECT_GE(static_cast<double>(equal) / static_cast<double>(pixels), 0.99);
  }
}

}  // namespace
