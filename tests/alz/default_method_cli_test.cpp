// alz make's default method through the program: its pictures read back by alz
// reveal (random dots, pink noise, a pattern picture; both eye modes; several sizes;
// oversampling 1 and 4), the same bytes for any number of jobs and for two runs, and
// the built-in pink pattern, which is the make core's tile of the seed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "alz/inputs.h"
#include "alz/pictures.h"
#include "alz/run_alz.h"
#include "image/png_writer.h"
#include "make/noise.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using alz_test::alz;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

/// A dome on a tilted floor with a raised box: round, flat and sloping relief.
std::uint16_t relief(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  const double cx = width * 0.4, cy = height * 0.5, r = height * 0.35;
  const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
  double z = 0.15 + 0.1 * x / width;
  if (d2 < r * r) z = std::max(z, 0.3 + 0.6 * std::sqrt(1 - d2 / (r * r)));
  if (x > width * 0.7 && x < width * 0.85 && y > height * 0.2 && y < height * 0.8) z = 0.6;
  return static_cast<std::uint16_t>(std::lround(z * 65535));
}

void write_map(const TempDir& dir, const std::string& name, std::uint32_t width, std::uint32_t height) {
  write_file(dir.path() / name,
             alz_test::depth_file(alz_test::Kind::grey16, width, height,
                                  [=](std::uint32_t x, std::uint32_t y) { return relief(x, y, width, height); }));
}

/// The shares of the comparison line ("exact X %, within one step Y %"), and the
/// exact share of the pixels away from depth edges.
struct Figures {
  double exact = 0, within_one = 0, exact_away = 0;
};

std::optional<Figures> figures_in(const std::string& err) {
  static const std::regex all(R"(compared with [^:]*: \d+ pixels: exact ([0-9.]+) %, within one step ([0-9.]+) %)");
  static const std::regex away(R"(away from depth edges: \d+ pixels: exact ([0-9.]+) %)");
  std::smatch a, b;
  if (!std::regex_search(err, a, all) || !std::regex_search(err, b, away)) return std::nullopt;
  return Figures{std::stod(a[1]) / 100, std::stod(a[2]) / 100, std::stod(b[1]) / 100};
}

TEST(DefaultMethod, PicturesRevealToTheirDepthMaps) {
  TempDir dir;
  // A pattern picture of 20 colours, wider than the far separation.
  {
    alz::IndexedPicture p;
    p.width = 150;
    p.height = 9;
    for (unsigned i = 0; i < 20; ++i) {
      p.colours.push_back({static_cast<std::uint8_t>(12 * i), static_cast<std::uint8_t>(255 - 11 * i),
                           static_cast<std::uint8_t>((i * 97) % 256)});
    }
    for (std::uint32_t i = 0; i < p.width * p.height; ++i) p.indices.push_back(static_cast<std::uint16_t>((i * 7 + i / 13) % 20));
    write_file(dir.path() / "pattern.png", alz::encode(p, alz::Format::png, {}).value());
  }
  struct Size {
    std::uint32_t width, height;
  };
  for (const Size size : {Size{640, 240}, Size{900, 330}}) {
    const std::string map = "map-" + std::to_string(size.width) + ".png";
    write_map(dir, map, size.width, size.height);
    // Floors a little below what each gives at the smaller size. An oversampled
    // picture tells four times as many depths apart, which the comparison at the
    // map's 26 levels places within one step; the others are held exact, and exact
    // away from depth edges. The points within half a separation of the sides have
    // no pair, and a crossed picture's turned depth puts its far plane there.
    struct Case {
      std::string label;
      std::vector<std::string> options;
      double exact;       // 0: not held exact
      double within_one;
    };
    const Case cases[] = {
        {"random dots", {}, 0.985, 0.99},
        {"random greys, oversampled", {"--grey", "--oversample", "4"}, 0, 0.97},
        {"pink", {"--pattern", "pink"}, 0.985, 0.99},
        {"pink greys, oversampled", {"--pattern", "pink", "--grey", "--oversample", "4"}, 0, 0.97},
        {"pattern picture", {"--pattern", "pattern.png"}, 0.975, 0.98},
        {"random dots, crossed", {"--cross-eyed"}, 0.93, 0.98},
        {"pink, crossed, oversampled", {"--pattern", "pink", "--cross-eyed", "--oversample", "4"}, 0, 0.975},
        {"period and depth", {"--period", "100", "--depth", "30"}, 0.98, 0.985},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label + ", " + map);
      std::vector<std::string> words{"make", map, "-o", "s.png", "-q"};
      words.insert(words.end(), c.options.begin(), c.options.end());
      const auto made = alz(dir.path(), words);
      ASSERT_EQ(made.status, 0) << e2e::describe(made);
      // A crossed picture comes back as the map it was made from, as a plain one.
      const auto revealed = alz(dir.path(), {"reveal", "s.png", "-o", "d.png", "--compare", map});
      ASSERT_EQ(revealed.status, 0) << e2e::describe(revealed);
      EXPECT_NE(revealed.err.find("method linked, read from the picture's parameters"), std::string::npos)
          << revealed.err;
      const auto figures = figures_in(revealed.err);
      ASSERT_TRUE(figures.has_value()) << revealed.err;
      EXPECT_GE(figures->within_one, c.within_one) << revealed.err;
      if (c.exact > 0) {
        EXPECT_GE(figures->exact, c.exact) << revealed.err;
        EXPECT_GE(figures->exact_away, 0.995) << revealed.err;
      }
    }
  }
}

TEST(DefaultMethod, SameBytesForAnyJobsAndTwoRuns) {
  TempDir dir;
  write_map(dir, "map.png", 1200, 500);
  write_map(dir, "other.png", 700, 90);
  const std::vector<std::vector<std::string>> settings = {
      {},
      {"--cross-eyed", "--guides"},
      {"--pattern", "pink", "--oversample", "4"},
      {"--pattern", "pink", "--grey", "--cross-eyed", "--format", "pcx"},
      {"--period", "90", "--depth", "20", "--seed", "17"},
  };
  for (const auto& extra : settings) {
    SCOPED_TRACE(alz_test::joined(extra));
    std::vector<std::vector<std::uint8_t>> made;
    for (const char* jobs : {"1", "8", "8"}) {
      std::vector<std::string> words{"make", "map.png", "-o", "s", "-j", jobs, "-q"};
      if (std::find(extra.begin(), extra.end(), "--format") == extra.end()) words.insert(words.end(), {"--format", "png"});
      words.insert(words.end(), extra.begin(), extra.end());
      const auto out = alz(dir.path(), words);
      ASSERT_EQ(out.status, 0) << e2e::describe(out);
      made.push_back(read_file(dir.path() / "s"));
    }
    EXPECT_FALSE(made[0].empty());
    EXPECT_TRUE(made[0] == made[1]);
    EXPECT_TRUE(made[1] == made[2]);
    // A batch on several threads gives each picture the bytes of its own run.
    std::vector<std::string> batch{"make", "map.png", "other.png", "-o", "batch", "-j", "8", "-q"};
    batch.insert(batch.end(), extra.begin(), extra.end());
    ASSERT_EQ(alz(dir.path(), batch).status, 0);
    const bool pcx = std::find(extra.begin(), extra.end(), "pcx") != extra.end();
    EXPECT_TRUE(read_file(dir.path() / "batch" / (pcx ? "map-stereo.pcx" : "map-stereo.png")) == made[0]);
  }
}

// The pink pattern is the make core's tile of the seed: a power of two at least the
// far separation wide (128 at least) and 256 rows, in 64 colours or 16 greys; the
// same picture as that tile given as a file, by either method.
TEST(DefaultMethod, ThePinkPatternIsTheSeedsTileAndAFileNamedPinkIsDotSlashPink) {
  TempDir dir;
  write_map(dir, "map.png", 600, 300);
  struct Case {
    std::vector<std::string> options;
    std::uint32_t width;  // the tile's
    std::uint32_t seed;
    bool grey;
    std::size_t colours;
  };
  const Case cases[] = {
      {{}, 128, 1, false, 64},
      {{"--seed", "5", "--grey"}, 128, 5, true, 16},
      {{"--period", "200"}, 256, 1, false, 64},
      {{"--method", "classic", "--period", "60", "--depth", "12"}, 128, 1, false, 64},
      {{"--method", "classic", "--period", "129", "--grey", "--seed", "3"}, 256, 3, true, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(alz_test::joined(c.options));
    make_core::PinkNoise noise;
    noise.width = c.width;
    noise.height = 256;
    noise.seed = c.seed;
    noise.grey = c.grey;
    auto tile = make_core::pink_noise_pattern(noise);
    ASSERT_TRUE(tile.ok()) << tile.reason();
    EXPECT_EQ(tile.value().picture.colours.size(), c.colours);
    write_file(dir.path() / "tile.png", alz::encode(tile.value().picture, alz::Format::png, {}).value());
    std::vector<std::string> pink{"make", "map.png", "-o", "pink.png", "--pattern", "pink"};
    std::vector<std::string> file{"make", "map.png", "-o", "file.png", "--pattern", "tile.png"};
    pink.insert(pink.end(), c.options.begin(), c.options.end());
    file.insert(file.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(alz(dir.path(), pink).status, 0);
    ASSERT_EQ(alz(dir.path(), file).status, 0);
    EXPECT_TRUE(read_file(dir.path() / "pink.png") == read_file(dir.path() / "file.png"));
  }
  // Other seeds, other noise.
  ASSERT_EQ(alz(dir.path(), {"make", "map.png", "-o", "a.png", "--pattern", "pink"}).status, 0);
  ASSERT_EQ(alz(dir.path(), {"make", "map.png", "-o", "b.png", "--pattern", "pink", "--seed", "2"}).status, 0);
  EXPECT_FALSE(read_file(dir.path() / "a.png") == read_file(dir.path() / "b.png"));
  // A file named pink is reached by its path; a missing one is an input that fails.
  const auto missing = alz(dir.path(), {"make", "map.png", "-o", "m.png", "--pattern", "./pink"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("alz: ./pink: No such file or directory"), std::string::npos) << missing.err;
  fs::copy_file(dir.path() / "tile.png", dir.path() / "pink");
  ASSERT_EQ(alz(dir.path(), {"make", "map.png", "-o", "dot.png", "--pattern", "./pink", "--method", "classic",
                             "--period", "129", "--grey", "--seed", "3"})
                .status,
            0);
  EXPECT_TRUE(read_file(dir.path() / "dot.png") == read_file(dir.path() / "pink.png"));
  // A period wider than the largest tile is refused for pink noise.
  write_map(dir, "wide.png", 5000, 4);
  const auto wide = alz(dir.path(), {"make", "wide.png", "-o", "w.png", "--pattern", "pink", "--period", "4097"});
  EXPECT_EQ(wide.status, 1);
  EXPECT_NE(wide.err.find("alz: --pattern pink: the pink pattern is at most 4096 pixels wide"), std::string::npos)
      << wide.err;
  EXPECT_FALSE(fs::exists(dir.path() / "w.png"));
}

}  // namespace
