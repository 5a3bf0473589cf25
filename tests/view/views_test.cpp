// The viewing aids: the two views rebuilt from stereograms through the reveal against
// the views of the true depth maps, the geometry of the views, and the pictures made
// from them.
#include "view/views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "../reveal/line_maker.h"
#include "image/decode.h"
#include "linked/picture.h"
#include "reveal/centred.h"
#include "reveal/reveal.h"
#include "support/fixtures.h"

namespace {

using testing_support::TempDir;
using Levels = std::vector<std::uint16_t>;

constexpr int kWidth = 480;
constexpr int kHeight = 100;

/// A 16-bit depth map (0 far, 65535 near): a ramp rising to the right behind a disc
/// and a square nearer than it.
std::vector<std::uint16_t> scene_depths(int width, int height) {
  std::vector<std::uint16_t> depths(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double z = 0.3 * x / width;
      const double dx = x - width * 0.3, dy = y - height * 0.5;
      if (dx * dx + dy * dy < 0.1 * width * width * 0.25) z = 0.7;
      if (x > width * 0.62 && x < width * 0.85 && y > height * 0.2 && y < height * 0.8) z = 1.0;
      depths[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint16_t>(std::lround(z * 65535));
    }
  }
  return depths;
}

/// Pixels of a view that show a point away from depth edges: the true levels are
/// one value over every point that could land there, `reach` pixels either side,
/// and the pixel is `margin` pixels or more from the line's ends.
std::vector<bool> away_from_edges(const Levels& truth, int width, int height, int reach, int margin) {
  std::vector<bool> away(truth.size(), false);
  for (int y = 0; y < height; ++y) {
    for (int u = margin; u < width - margin; ++u) {
      const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      bool flat = true;
      for (int x = std::max(0, u - reach); x <= std::min(width - 1, u + reach) && flat; ++x) {
        flat = truth[row + static_cast<std::size_t>(x)] == truth[row + static_cast<std::size_t>(u)];
      }
      away[row + static_cast<std::size_t>(u)] = flat;
    }
  }
  return away;
}

struct Match {
  long pixels = 0;
  double left = 0.0, right = 0.0;
};

Match compare_views(const view::Views& got, const view::Views& want, const std::vector<bool>& away) {
  Match m;
  long left = 0, right = 0;
  for (std::size_t i = 0; i < away.size(); ++i) {
    if (!away[i]) continue;
    ++m.pixels;
    left += got.left.indices[i] == want.left.indices[i];
    right += got.right.indices[i] == want.right.indices[i];
  }
  m.left = static_cast<double>(left) / static_cast<double>(m.pixels);
  m.right = static_cast<double>(right) / static_cast<double>(m.pixels);
  return m;
}

int max_level(const Levels& levels) {
  int top = 0;
  for (const auto l : levels) {
    if (l != reveal::kUnknown) top = std::max<int>(top, l);
  }
  return top;
}

// --- Round trips: stereograms of a known map, revealed and viewed, against the views
// of the map itself.

TEST(ViewRoundTrip, ClassicPicturesGiveTheViewsOfTheirMap) {
  struct Case {
    const char* name;
    int period, depth, colours;
    bool inverted;
  };
  const std::vector<Case> cases = {
      {"period 60 depth 12, 16 colours", 60, 12, 16, false},
      {"period 90 depth 20, 16 colours, crossed", 90, 20, 16, true},
      {"period 48 depth 8, 4 colours", 48, 8, 4, false},
  };
  const auto depths = scene_depths(kWidth, kHeight);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The levels the picture is made with, near high; a crossed picture's maker
    // shrinks its period the other way.
    Levels truth(depths.size()), made(depths.size());
    for (std::size_t i = 0; i < depths.size(); ++i) {
      truth[i] = static_cast<std::uint16_t>(std::lround(depths[i] * c.depth / 65535.0));
      made[i] = c.inverted ? static_cast<std::uint16_t>(c.depth - truth[i]) : truth[i];
    }
    const Levels picture = reveal_testing::make_picture(made, kWidth, c.period, c.colours, 7);
    const reveal::Picture p{picture, kWidth, kHeight};
    const reveal::Result result = reveal::reveal(p, {c.period, c.depth, c.inverted});
    ASSERT_TRUE(result.summary.stereogram);

    const view::Views got = view::stereogram_views(p, result.levels, reveal::PairPlace::right_end, c.period);
    const view::Views want = view::render_views(
        view::texture_of(p, truth, reveal::PairPlace::right_end, c.period), truth, kWidth, kHeight);
    const auto away = away_from_edges(truth, kWidth, kHeight, c.depth / 2 + 2, c.period);
    const Match m = compare_views(got, want, away);
    long exact = 0;
    for (std::size_t i = 0; i < away.size(); ++i) exact += away[i] && result.levels[i] == truth[i];
    std::printf("%s: %ld pixels away from edges, levels %.4f, left view %.4f, right view %.4f equal\n", c.name,
                m.pixels, static_cast<double>(exact) / static_cast<double>(m.pixels), m.left, m.right);
    ASSERT_GT(m.pixels, kWidth * kHeight / 5);
    EXPECT_GE(m.left, 0.99);
    EXPECT_GE(m.right, 0.99);
  }
}

/// Reads a picture that pamstereogram wrote, as colour indices.
Levels read_picture(const std::string& path, int& width, int& height) {
  auto colour = image::read_colour(testing_support::read_file(path));
  if (!colour.ok()) throw std::runtime_error("cannot read " + path);
  width = static_cast<int>(colour.value().width);
  height = static_cast<int>(colour.value().height);
  return colour.value().indices;
}

TEST(ViewRoundTrip, CentredPicturesGiveTheViewsOfTheirMap) {
  struct Case {
    const char* name;
    reveal::Geometry geometry;
    bool pamstereogram;  // made by netpbm's pamstereogram, else the linked library
    // The share of equal pixels at least. With two samples a pixel the reveal reads
    // about one point in twenty a level off (a pair s samples apart is s / 2 pixels
    // rounded either way), and a view moves such a point by a pixel.
    double floor = 0.99;
    int dpi = 0;
    double eyesep = 0, depth = 0;
  };
  const std::vector<Case> cases = {
      {"linked, eyes 120 px, mu 1/3", {120.0, 1.0 / 3.0, 1}, false},
      {"linked, eyes 150 px, mu 0.5, 2 samples a pixel", {150.0, 0.5, 2}, false, 0.94},
      {"pamstereogram -dpi 100 -eyesep 1.2 -depth 0.333333", reveal::pamstereogram_geometry(100, 1.2, 1.0 / 3.0),
       true, 0.99, 100, 1.2, 1.0 / 3.0},
  };
  const auto depths = scene_depths(kWidth, kHeight);
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Levels picture(depths.size());
    if (c.pamstereogram) {
      // An 8-bit map: its picture's colours then take 8 bits a channel.
      std::vector<std::uint8_t> pgm;
      const std::string header = "P5\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
      pgm.assign(header.begin(), header.end());
      for (const auto d : depths) pgm.push_back(static_cast<std::uint8_t>((d + 128) / 257));
      testing_support::write_file(dir.path() / "map.pgm", pgm);
      const std::string command = "pamstereogram -color -randomseed 3 -dpi " + std::to_string(c.dpi) +
                                  " -eyesep " + std::to_string(c.eyesep) + " -depth " + std::to_string(c.depth) +
                                  " '" + dir.file("map.pgm") + "' > '" + dir.file("stereo.pam") + "' 2> /dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << "pamstereogram failed: " << command;
      int w = 0, h = 0;
      picture = read_picture(dir.file("stereo.pam"), w, h);
      ASSERT_EQ(w, kWidth);
      ASSERT_EQ(h, kHeight);
    } else {
      linked::Settings settings;
      settings.eye_px = c.geometry.eye_px;
      settings.mu = c.geometry.mu;
      settings.oversample = c.geometry.oversample;
      std::mt19937 random(11);
      auto draw = [&](std::uint16_t n) { return static_cast<std::uint16_t>(random() % n); };
      linked::RandomColours colours(draw);
      ASSERT_EQ(linked::make_picture(depths, kWidth, kHeight, settings, colours, std::span<std::uint16_t>(picture)),
                linked::Problem::None);
    }
    // pamstereogram's map went through 8 bits: its true levels are those of the
    // depths it was given.
    std::vector<std::uint16_t> given = depths;
    if (c.pamstereogram) {
      for (auto& d : given) d = static_cast<std::uint16_t>((d + 128) / 257 * 257);
    }
    const Levels truth = reveal::true_levels(given, c.geometry);
    const reveal::Picture p{picture, kWidth, kHeight};
    const reveal::Result result = reveal::reveal_centred(p, c.geometry);
    ASSERT_TRUE(result.summary.stereogram);
    const int far = result.summary.period;

    const view::Views got = view::stereogram_views(p, result.levels, reveal::PairPlace::centred, far);
    const view::Views want =
        view::render_views(view::texture_of(p, truth, reveal::PairPlace::centred, far), truth, kWidth, kHeight);
    const auto away = away_from_edges(truth, kWidth, kHeight, max_level(truth) + 2, far);
    const Match m = compare_views(got, want, away);
    long exact = 0;
    for (std::size_t i = 0; i < away.size(); ++i) exact += away[i] && result.levels[i] == truth[i];
    std::printf("%s: %ld pixels away from edges, levels %.4f, left view %.4f, right view %.4f equal\n", c.name,
                m.pixels, static_cast<double>(exact) / static_cast<double>(m.pixels), m.left, m.right);
    ASSERT_GT(m.pixels, kWidth * kHeight / 5);
    EXPECT_GE(m.left, c.floor);
    EXPECT_GE(m.right, c.floor);
  }
}

// The views of a centred picture's true map are what each eye sees of the picture
// when the two look through it at the far plane: the picture itself, moved half the
// far separation, at every point of even disparity (an odd one falls between two
// pixels, which the views round). The left eye sees the left pixel of each pair.
TEST(ViewRoundTrip, CentredViewsAreWhatEachEyeSeesOfThePicture) {
  const reveal::Geometry geometry{120.0, 1.0 / 3.0, 1};
  const auto depths = scene_depths(kWidth, kHeight);
  linked::Settings settings;
  settings.eye_px = geometry.eye_px;
  settings.mu = geometry.mu;
  std::mt19937 random(5);
  auto draw = [&](std::uint16_t n) { return static_cast<std::uint16_t>(random() % n); };
  linked::RandomColours colours(draw);
  Levels picture(depths.size());
  ASSERT_EQ(linked::make_picture(depths, kWidth, kHeight, settings, colours, std::span<std::uint16_t>(picture)),
            linked::Problem::None);
  const Levels truth = reveal::true_levels(depths, geometry);
  const int far = reveal::level_range(geometry).far_shift;
  ASSERT_EQ(far % 2, 0);
  const reveal::Picture p{picture, kWidth, kHeight};
  const view::Views views =
      view::render_views(view::texture_of(p, truth, reveal::PairPlace::centred, far), truth, kWidth, kHeight);
  const auto away = away_from_edges(truth, kWidth, kHeight, max_level(truth) + 2, far);
  long checked = 0, left = 0, right = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int u = far; u < kWidth - far; ++u) {
      const std::size_t i = static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(u);
      if (!away[i] || truth[i] % 2 != 0) continue;
      ++checked;
      left += views.left.indices[i] == picture[i - static_cast<std::size_t>(far / 2)];
      right += views.right.indices[i] == picture[i + static_cast<std::size_t>(far / 2)];
    }
  }
  ASSERT_GT(checked, kWidth * kHeight / 5);
  EXPECT_EQ(left, checked);
  EXPECT_EQ(right, checked);
}

// --- The geometry of the views.

TEST(RenderView, PointsMoveByHalfTheirDisparityEachWay) {
  constexpr int w = 20;
  Levels texture(w);
  std::iota(texture.begin(), texture.end(), std::uint16_t{0});
  struct Case {
    const char* name;
    Levels disparity;
    Levels left, right;
  };
  auto flat = [](std::uint16_t d) { return Levels(w, d); };
  Levels block = flat(0);
  for (int x = 8; x < 12; ++x) block[static_cast<std::size_t>(x)] = 4;
  Levels odd = flat(0);
  for (int x = 8; x < 12; ++x) odd[static_cast<std::size_t>(x)] = 3;
  const std::vector<Case> cases = {
      {"far plane: both views are the texture", flat(0), texture, texture},
      // Everything moves; the uncovered end shows the texture carried on.
      {"flat at 4", flat(4),
       {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 19, 19}},
      // A near block hides the far surface on its right from the left eye and
      // uncovers it on its left, the other way round for the right eye.
      {"a block at 4 over the far plane", block,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19},
       {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      // An odd disparity: one pixel to the left eye's side, two to the right eye's.
      {"a block at 3", odd,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19},
       {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const view::Views views = view::render_views(texture, c.disparity, w, 1);
    EXPECT_EQ(views.left.indices, c.left);
    EXPECT_EQ(views.right.indices, c.right);
  }
}

TEST(RenderView, UnknownLevelsTakeTheFartherNeighbour) {
  const Levels u = {reveal::kUnknown};
  constexpr std::uint16_t k = reveal::kUnknown;
  struct Case {
    const char* name;
    Levels levels, filled;
    int width, height;
  };
  const std::vector<Case> cases = {
      {"a gap between two levels", {3, k, k, 5, 5}, {3, 3, 3, 5, 5}, 5, 1},
      {"the near side on the left", {6, k, 2}, {6, 2, 2}, 3, 1},
      {"at the line's ends", {k, 4, 4, k}, {4, 4, 4, 4}, 4, 1},
      {"a line of none, line by line", {k, k, 1, k}, {0, 0, 1, 1}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(view::fill_unknown(c.levels, c.width, c.height), c.filled);
  }
  EXPECT_THROW(view::fill_unknown(u, 2, 1), std::invalid_argument);
}

TEST(RenderView, ViewsBetweenTheEyesAndWrongSizes) {
  Levels texture(12), disparity(12, 6);
  std::iota(texture.begin(), texture.end(), std::uint16_t{0});
  // The point between the eyes sees the texture where it is; a view a whole
  // disparity to the left moves everything by d.
  EXPECT_EQ(view::render_view(texture, disparity, 12, 1, 0, 1).indices, texture);
  const auto moved = view::render_view(texture, disparity, 12, 1, 1, 1).indices;
  for (int u = 6; u < 12; ++u) EXPECT_EQ(moved[static_cast<std::size_t>(u)], u - 6);
  EXPECT_THROW(view::render_view(texture, disparity, 12, 1, 1, 0), std::invalid_argument);
  EXPECT_THROW(view::render_views(texture, Levels(11), 12, 1), std::invalid_argument);
  EXPECT_THROW(view::render_views(texture, disparity, 6, 1), std::invalid_argument);
}

TEST(TextureOf, CentredPointsTakeTheirPairsLeftPixel) {
  // Far shift 6: level 0 pairs x - 3 with x + 3, level 2 (shift 4) x - 2 with x + 2.
  const Levels picture = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  const Levels levels = {0, 0, 0, 2, 2, 0, reveal::kUnknown, 0, 0, 0};
  const reveal::Picture p{picture, 10, 1};
  EXPECT_EQ(view::texture_of(p, levels, reveal::PairPlace::right_end, 6), picture);
  // x 0..2 at shift 6 have no left pixel and take the right one; x 6 is unknown.
  const Levels want = {13, 14, 15, 11, 12, 12, 16, 14, 15, 16};
  EXPECT_EQ(view::texture_of(p, levels, reveal::PairPlace::centred, 6), want);
  // In the views the undecided point is seen at the farther level beside it, with
  // that level's pair colour: at the far plane, the same in both eyes.
  const view::Views views = view::stereogram_views(p, levels, reveal::PairPlace::centred, 6);
  EXPECT_EQ(views.left.indices[6], 13);
  EXPECT_EQ(views.right.indices[6], 13);
}

// --- Pictures from the views.

const std::vector<image::Rgb> kColours = {{200, 10, 20}, {30, 220, 40}, {50, 60, 240}, {255, 255, 255}};

view::Views two_views() {
  return {{2, 2, {0, 1, 2, 3}}, {2, 2, {3, 2, 1, 0}}};
}

TEST(Anaglyph, RedFromTheLeftCyanFromTheRight) {
  const view::Views views = two_views();
  const view::RgbPicture colour = view::anaglyph(views, kColours, false);
  const view::RgbPicture grey = view::anaglyph(views, kColours, true);
  ASSERT_EQ(colour.width, 2);
  ASSERT_EQ(colour.height, 2);
  auto luma = [](const image::Rgb& c) {
    return static_cast<std::uint8_t>(std::lround(0.299 * c.r + 0.587 * c.g + 0.114 * c.b));
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const image::Rgb& l = kColours[views.left.indices[i]];
    const image::Rgb& r = kColours[views.right.indices[i]];
    EXPECT_EQ(colour.pixels[i], (image::Rgb{l.r, r.g, r.b}));
    EXPECT_EQ(grey.pixels[i], (image::Rgb{luma(l), luma(r), luma(r)}));
  }
  view::Views bad = views;
  bad.right.indices[0] = 4;
  EXPECT_THROW(view::anaglyph(bad, kColours), std::invalid_argument);
  bad = views;
  bad.right = {1, 4, {0, 1, 2, 3}};
  EXPECT_THROW(view::anaglyph(bad, kColours), std::invalid_argument);
}

TEST(SideBySide, ParallelLeftFirstCrossedRightFirst) {
  const view::Views views = two_views();
  const view::IndexedView parallel = view::side_by_side(views, false);
  EXPECT_EQ(parallel.width, 4);
  EXPECT_EQ(parallel.height, 2);
  EXPECT_EQ(parallel.indices, (Levels{0, 1, 3, 2, 2, 3, 1, 0}));
  const view::IndexedView crossed = view::side_by_side(views, true, 3, 9);
  EXPECT_EQ(crossed.width, 7);
  EXPECT_EQ(crossed.indices, (Levels{3, 2, 9, 9, 9, 0, 1, 1, 0, 9, 9, 9, 2, 3}));
  EXPECT_THROW(view::side_by_side(views, false, -1), std::invalid_argument);
}

TEST(Wiggle, TwoFramesOverTheColoursTheyUse) {
  const view::Views views = two_views();
  const view::Wiggle w = view::wiggle(views, kColours);
  ASSERT_EQ(w.frames.size(), 2u);
  for (int f = 0; f < 2; ++f) {
    const view::IndexedView& frame = w.frames[static_cast<std::size_t>(f)];
    const view::IndexedView& eye = f == 0 ? views.left : views.right;
    ASSERT_EQ(frame.width, 2);
    ASSERT_EQ(frame.height, 2);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(w.colours[frame.indices[i]], kColours[eye.indices[i]]);
  }
  // A table of more colours than a GIF holds comes down to 256 at most, each colour
  // close to the one it stands for.
  std::vector<image::Rgb> many;
  for (int i = 0; i < 1000; ++i) {
    many.push_back({static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i * 7 % 256),
                    static_cast<std::uint8_t>(i * 13 % 256)});
  }
  view::Views wide{{1000, 1, {}}, {1000, 1, {}}};
  for (int i = 0; i < 1000; ++i) {
    wide.left.indices.push_back(static_cast<std::uint16_t>(i));
    wide.right.indices.push_back(static_cast<std::uint16_t>(999 - i));
  }
  const view::Wiggle reduced = view::wiggle(wide, many);
  EXPECT_LE(reduced.colours.size(), 256u);
  for (std::size_t i = 0; i < 1000; ++i) {
    const image::Rgb& got = reduced.colours[reduced.frames[0].indices[i]];
    const image::Rgb& want = many[i];
    // At worst 6 values a channel: within half of 255 / 5.
    for (const auto& [a, b] : {std::pair{got.r, want.r}, {got.g, want.g}, {got.b, want.b}}) {
      EXPECT_LE(std::abs(a - b), 26);
    }
  }
}

// --- The relief.

TEST(Relief, LitFromTheUpperLeft) {
  constexpr int w = 16, h = 16, depth = 15;
  struct Case {
    const char* name;
    std::function<int(int x, int y)> level;
    double lambert;  // the normal against the light, (-1, -1, 1) / sqrt 3
  };
  const double flat = 1.0 / std::sqrt(3.0);
  const double towards = 2.0 / std::sqrt(6.0);  // a 45 degree slope facing the light on one axis
  const std::vector<Case> cases = {
      {"flat", [](int, int) { return 7; }, flat},
      {"rising to the right: faces left", [](int x, int) { return x; }, towards},
      {"rising to the left: faces right", [](int x, int) { return 15 - x; }, 0.0},
      {"rising downwards: faces up", [](int, int y) { return y; }, towards},
      {"rising upwards: faces down", [](int, int y) { return 15 - y; }, 0.0},
  };
  view::ReliefOptions options;
  options.height = depth;  // one pixel of height a level: the ramps rise at 45 degrees
  options.smooth = 0;
  options.median = 0;
  options.ambient = 0.2;
  options.tint = {255, 128, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Levels levels;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) levels.push_back(static_cast<std::uint16_t>(c.level(x, y)));
    }
    const view::RgbPicture picture = view::relief(levels, w, h, depth, options);
    const double shade = 0.2 + 0.8 * c.lambert;
    const image::Rgb want{static_cast<std::uint8_t>(std::lround(255 * shade)),
                          static_cast<std::uint8_t>(std::lround(128 * shade)), 0};
    for (const auto& p : picture.pixels) ASSERT_EQ(p, want);
  }
}

TEST(Relief, SmoothedStepsAndBadOptions) {
  // A step up to the right, smoothed, gives a lit band facing left; far from it the
  // plane is as flat as the rest.
  constexpr int w = 40, h = 4;
  Levels levels;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) levels.push_back(x < 20 ? 0 : 10);
  }
  view::ReliefOptions options;
  options.height = 10;
  const view::RgbPicture picture = view::relief(levels, w, h, 10, options);
  const auto flat = picture.pixels[2].r;
  EXPECT_GT(picture.pixels[20].r, flat);
  EXPECT_EQ(picture.pixels[38].r, flat);
  for (const auto& p : picture.pixels) EXPECT_EQ(p.r, p.g);
  // A speck of one pixel goes with the median, and the plane stays flat.
  Levels speck(static_cast<std::size_t>(w) * h, 3);
  speck[static_cast<std::size_t>(w) + 10] = 10;
  for (const auto& p : view::relief(speck, w, h, 10, options).pixels) EXPECT_EQ(p, picture.pixels[2]);
  options.ambient = 1.5;
  EXPECT_THROW(view::relief(levels, w, h, 10, options), std::invalid_argument);
  options.ambient = 0.2;
  options.smooth = -1;
  EXPECT_THROW(view::relief(levels, w, h, 10, options), std::invalid_argument);
  EXPECT_THROW(view::relief(levels, w, h + 1, 10), std::invalid_argument);
}

TEST(IndexColours, ReducedUntilTheyFit) {
  view::RgbPicture picture{64, 1, {}};
  for (int i = 0; i < 64; ++i) {
    picture.pixels.push_back({static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(255 - i * 4), 9});
  }
  const view::Indexed exact = view::index_colours(picture);
  ASSERT_EQ(exact.colours.size(), 64u);
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(exact.colours[exact.picture.indices[i]], picture.pixels[i]);
  // 40 colours hold 3 values a channel at the worst: within half of 255 / 2.
  const view::Indexed reduced = view::index_colours(picture, 40);
  EXPECT_LE(reduced.colours.size(), 40u);
  for (std::size_t i = 0; i < 64; ++i) {
    const image::Rgb& got = reduced.colours[reduced.picture.indices[i]];
    EXPECT_LE(std::abs(got.r - picture.pixels[i].r), 64);
    EXPECT_LE(std::abs(got.g - picture.pixels[i].g), 64);
  }
  // Reduced channels stretch back over 0..255: black and white stay as they are.
  picture.pixels[0] = {0, 0, 0};
  picture.pixels[1] = {255, 255, 255};
  for (const std::size_t most : {std::size_t{8}, std::size_t{16}, std::size_t{40}}) {
    const view::Indexed fewer = view::index_colours(picture, most);
    EXPECT_LE(fewer.colours.size(), most);
    EXPECT_EQ(fewer.colours[fewer.picture.indices[0]], (image::Rgb{0, 0, 0}));
    EXPECT_EQ(fewer.colours[fewer.picture.indices[1]], (image::Rgb{255, 255, 255}));
  }
  EXPECT_THROW(view::index_colours(picture, 7), std::invalid_argument);
}

}  // namespace
