// Pink noise patterns: the same tile from the same seed, every level used alike, a
// power spectrum falling as 1 / f^2 (measured with a plain discrete Fourier transform
// here, not the maker's), tiles that repeat without a seam, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <vector>

#include "engine/stereo/random.h"
#include "make/linked.h"
#include "make/noise.h"

namespace {

using make_core::PinkNoise;

make_core::IndexedPicture tile(const PinkNoise& noise) {
  auto made = make_core::pink_noise_pattern(noise);
  EXPECT_TRUE(made.ok()) << made.reason();
  return made.ok() ? std::move(made.value().picture) : make_core::IndexedPicture{};
}

// The power spectrum |X(kx, ky)|^2 of an n x n picture, by the defining sums.
std::vector<double> power_spectrum(const std::vector<double>& values, std::size_t n) {
  using Complex = std::complex<double>;
  std::vector<Complex> turn(n);
  for (std::size_t k = 0; k < n; ++k) turn[k] = std::polar(1.0, -2.0 * std::numbers::pi * double(k) / double(n));
  std::vector<Complex> rows(n * n), both(n * n);
  for (std::size_t y = 0; y < n; ++y) {
    for (std::size_t k = 0; k < n; ++k) {
      Complex sum;
      for (std::size_t x = 0; x < n; ++x) sum += values[y * n + x] * turn[(k * x) % n];
      rows[y * n + k] = sum;
    }
  }
  std::vector<double> power(n * n);
  for (std::size_t kx = 0; kx < n; ++kx) {
    for (std::size_t k = 0; k < n; ++k) {
      Complex sum;
      for (std::size_t y = 0; y < n; ++y) sum += rows[y * n + kx] * turn[(k * y) % n];
      power[k * n + kx] = std::norm(sum);
    }
  }
  return power;
}

// The slope of log2 power against log2 frequency, by least squares over the mean
// power of the octaves [2^j, 2^(j+1)) cycles a tile for j from 1 to 5 (2 to 64 cycles
// of a 128-pixel tile). Pink noise gives -2: the amplitude halves each octave.
double spectrum_slope(const std::vector<double>& values, std::size_t n) {
  const auto power = power_spectrum(values, n);
  std::vector<double> xs, ys;
  for (int j = 1; j <= 5; ++j) {
    double sum = 0, count = 0, log_f = 0;
    for (std::size_t ky = 0; ky < n; ++ky) {
      for (std::size_t kx = 0; kx < n; ++kx) {
        const double fx = kx <= n / 2 ? double(kx) : double(kx) - double(n);
        const double fy = ky <= n / 2 ? double(ky) : double(ky) - double(n);
        const double f = std::hypot(fx, fy);
        if (f < std::ldexp(1.0, j) || f >= std::ldexp(1.0, j + 1)) continue;
        sum += power[ky * n + kx];
        log_f += std::log2(f);
        ++count;
      }
    }
    xs.push_back(log_f / count);
    ys.push_back(std::log2(sum / count));
  }
  const double mx = std::accumulate(xs.begin(), xs.end(), 0.0) / double(xs.size());
  const double my = std::accumulate(ys.begin(), ys.end(), 0.0) / double(ys.size());
  double sxy = 0, sxx = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    sxy += (xs[i] - mx) * (ys[i] - my);
    sxx += (xs[i] - mx) * (xs[i] - mx);
  }
  return sxy / sxx;
}

// Channel c of every pixel (0 red, 1 green, 2 blue; a grey tile has one).
std::vector<double> channel_of(const make_core::IndexedPicture& picture, int c) {
  std::vector<double> values;
  for (const auto index : picture.indices) {
    const auto& colour = picture.colours[index];
    values.push_back(c == 0 ? colour.r : c == 1 ? colour.g : colour.b);
  }
  return values;
}

TEST(PinkNoise, ThePowerFallsAsOneOverFrequencySquaredInEveryChannel) {
  struct Case {
    bool grey;
    unsigned levels;
    int channels;
  };
  for (const Case c : {Case{true, 256, 1}, Case{true, 0, 1}, Case{false, 0, 3}, Case{false, 6, 3}}) {
    for (std::uint32_t seed : {1u, 99u}) {
      const auto picture = tile(PinkNoise{128, 128, seed, c.grey, c.levels});
      for (int channel = 0; channel < c.channels; ++channel) {
        const double slope = spectrum_slope(channel_of(picture, channel), 128);
        EXPECT_NEAR(slope, -2.0, 0.3) << (c.grey ? "grey" : "colour") << ", levels " << c.levels << ", seed " << seed
                                      << ", channel " << channel;
      }
    }
  }
  // White noise, for scale, is flat.
  std::vector<double> white(128 * 128);
  engine::stereo::RandomSource random(5);
  for (auto& v : white) v = random.below(16);
  EXPECT_NEAR(spectrum_slope(white, 128), 0.0, 0.2);
}

TEST(PinkNoise, TheSeedAloneChoosesTheTileAndEveryLevelIsUsedAlike) {
  const PinkNoise noise{200, 75, 7, true, 0};
  const auto a = tile(noise);
  EXPECT_EQ(a.indices, tile(noise).indices);
  ASSERT_EQ(a.colours, make_core::random_colours(true));
  ASSERT_EQ(a.indices.size(), 200u * 75u);
  std::vector<int> uses(16);
  for (const auto i : a.indices) ++uses.at(i);
  for (int u : uses) EXPECT_NEAR(u, 200 * 75 / 16, 1);
  auto other = noise;
  other.seed = 8;
  EXPECT_NE(tile(other).indices, a.indices);

  const auto colour = tile(PinkNoise{64, 64, 7, false, 0});
  ASSERT_EQ(colour.colours.size(), 64u);
  EXPECT_EQ(colour.colours[0], (make_core::Rgb{0, 0, 0}));
  EXPECT_EQ(colour.colours[63], (make_core::Rgb{255, 255, 255}));
  EXPECT_EQ(colour.colours[1 * 16 + 2 * 4 + 3], (make_core::Rgb{85, 170, 255}));
  // The three channels are noises of their own.
  EXPECT_NE(channel_of(colour, 0), channel_of(colour, 1));
  EXPECT_NE(channel_of(colour, 1), channel_of(colour, 2));
}

// Across the seam of a tile of powers of two, neighbours differ no more than inside it.
TEST(PinkNoise, ATileOfPowersOfTwoRepeatsWithoutASeam) {
  const std::uint32_t w = 128, h = 64;
  const auto picture = tile(PinkNoise{w, h, 3, true, 256});
  auto at = [&](std::uint32_t x, std::uint32_t y) { return double(picture.indices[std::size_t{y} * w + x]); };
  double inside = 0, seam = 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x + 1 < w; ++x) inside += std::abs(at(x + 1, y) - at(x, y));
    seam += std::abs(at(0, y) - at(w - 1, y));
  }
  inside /= double(h) * (w - 1);
  seam /= h;
  EXPECT_LT(seam, 1.5 * inside);
  double seam_rows = 0;
  for (std::uint32_t x = 0; x < w; ++x) seam_rows += std::abs(at(x, 0) - at(x, h - 1));
  EXPECT_LT(seam_rows / w, 1.5 * inside);
}

TEST(PinkNoise, RefusesSizesAndLevelsOutOfRange) {
  const struct {
    PinkNoise noise;
    const char* reason;
  } cases[] = {
      {{0, 256, 1, true, 0}, "the pink noise is 0 x 256 pixels, not 1 to 4096 a side"},
      {{4097, 1, 1, true, 0}, "the pink noise is 4097 x 1 pixels, not 1 to 4096 a side"},
      {{4096, 2048, 1, true, 0},
       "the pink noise of 4096 x 2048 pixels is too large (its grid of powers of two holds at most 4194304 points)"},
      {{16, 16, 1, true, 1}, "the pink noise levels 1 are not 2 to 256 greys"},
      {{16, 16, 1, true, 257}, "the pink noise levels 257 are not 2 to 256 greys"},
      {{16, 16, 1, false, 7}, "the pink noise levels 7 are not 2 to 6 a channel"},
  };
  for (const auto& c : cases) {
    const auto made = make_core::pink_noise_pattern(c.noise);
    ASSERT_FALSE(made.ok()) << c.reason;
    EXPECT_EQ(made.reason(), c.reason);
  }
}

TEST(PinkNoise, PatternsALinkedStereogram) {
  const std::uint32_t width = 300, height = 40;
  std::vector<std::uint16_t> values(std::size_t{width} * height, 0);
  for (std::uint32_t y = 10; y < 30; ++y) {
    for (std::uint32_t x = 100; x < 200; ++x) values[std::size_t{y} * width + x] = 65535;
  }
  const auto pattern = tile(PinkNoise{128, 64, 2, false, 0});
  make_core::LinkedSettings s;
  s.geometry.eye_px = 200;
  auto made = make_core::make_linked_stereogram(make_core::depth_from_values(width, height, std::move(values), 65535, true),
                                                &pattern, s, 2);
  ASSERT_TRUE(made.ok()) << made.reason();
  EXPECT_EQ(made.value().colours, pattern.colours);
  // The far plane at the left repeats 100 pixels of the pattern's first row, from
  // the line's shift on.
  const std::uint32_t shift = make_core::pattern_shifts(s.seed, 1, pattern.width)[0];
  for (std::uint32_t x = 0; x < 100; ++x) {
    EXPECT_EQ(made.value().indices[x], pattern.indices[(x + shift) % pattern.width]) << x;
  }
}

}  // namespace
