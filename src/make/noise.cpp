// Pink noise by spectral synthesis, with a radix-2 transform of its own.
#include "make/noise.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>
#include <numbers>
#include <numeric>
#include <vector>

#include "make/line_stream.h"

namespace make_core {

namespace {

using Complex = std::complex<double>;

// Builds a tile of noise by filling a grid of frequencies with random phases, transforming it to
// pixels and ranking the pixels into levels. pink_noise_pattern checks the sizes and level count,
// then calls channel once for greys or three times for colour and packs the results into palette
// indices. channel rounds each side up to a power of two, because transform works only on such
// lengths, and takes its random numbers in a fixed order, so a seed reproduces its tile.
std::uint32_t power_of_two_from(std::uint32_t n) {
  std::uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// The inverse transform (without the 1 / n) of `n` values `stride` apart, n a power
// of two, in place; `turns[k]` is e^(2 pi i k / n) for k below n / 2.
void transform(Complex* data, std::size_t n, std::size_t stride, const std::vector<Complex>& turns) {
  // j counts in reversed bits, carrying from the top bit down: for n = 8 it runs 0, 4, 2, 6, 1, 5,
  // 3, 7. Swapping only when i < j exchanges each pair once; a second swap would undo it.
  for (std::size_t i = 1, j = 0; i < n; ++i) {  // bit-reversed order
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(data[i * stride], data[j * stride]);
  }
  // Each round joins neighbouring transforms of half the length. The table is made for n, so
  // shorter lengths step through it: n = 8 and length 4 use turns 0 and 2. With n = 1 neither loop
  // runs.
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::size_t half = length / 2, step = n / length;
    for (std::size_t start = 0; start < n; start += length) {
      for (std::size_t k = 0; k < half; ++k) {
        Complex& a = data[(start + k) * stride];
        Complex& b = data[(start + k + half) * stride];
        const Complex t = b * turns[k * step];
        // b is written first because it needs the old a; t already holds the turned old b.
        b = a - t;
        a += t;
      }
    }
  }
}

// Half a circle is enough, since the other half is the same values negated, which transform gets
// by subtracting.
std::vector<Complex> turns_of(std::size_t n) {
  std::vector<Complex> turns(n / 2);
  for (std::size_t k = 0; k < turns.size(); ++k) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    turns[k] = Complex(std::cos(angle), std::sin(angle));
  }
  return turns;
}

// The signed frequency of index k of an n-point transform, in cycles a pixel.
double frequency(std::size_t k, std::size_t n) {
  // Indices past the middle stand for negative frequencies: with n = 8, k = 4 gives 0.5 and k = 5
  // gives -0.375.
  const auto signed_k = k <= n / 2 ? static_cast<double>(k) : static_cast<double>(k) - static_cast<double>(n);
  return signed_k / static_cast<double>(n);
}

// One channel of the tile, spread over `levels` levels by rank.
std::vector<std::uint8_t> channel(const PinkNoise& noise, std::uint32_t index, unsigned levels) {
  const std::size_t nx = power_of_two_from(noise.width), ny = power_of_two_from(noise.height);
  std::vector<Complex> grid(nx * ny);
  engine::stereo::RandomSource random = line_stream(noise.seed, index);
  for (std::size_t ky = 0; ky < ny; ++ky) {
    const double fy = frequency(ky, ny);
    for (std::size_t kx = 0; kx < nx; ++kx) {
      const double fx = frequency(kx, nx);
      // Both draws happen even at frequency zero, where they go unused; skipping them would shift
      // the phases of all later frequencies.
      const std::uint32_t high = random.next(), low = random.next();
      // Two 15-bit outputs form a fraction of a turn below 1: high 16384 and low 0 give 0.5.
      const double turn = static_cast<double>((high << 15) | low) / static_cast<double>(1u << 30);
      const double f = std::sqrt(fx * fx + fy * fy);
      // Frequency zero would divide by zero. It only adds a constant to every pixel, which cannot
      // change their ranks, so it is left at 0.
      grid[ky * nx + kx] = f == 0.0 ? Complex() : std::polar(1.0 / f, 2.0 * std::numbers::pi * turn);
    }
  }
  const auto row_turns = turns_of(nx), column_turns = turns_of(ny);
  // Rows lie together (stride 1) while a column's values are nx apart. The omitted scale factor
  // does not matter, as only the order of the values is used.
  for (std::size_t y = 0; y < ny; ++y) transform(&grid[y * nx], nx, 1, row_turns);
  for (std::size_t x = 0; x < nx; ++x) transform(&grid[x], ny, nx, column_turns);

  const std::size_t pixels = std::size_t{noise.width} * noise.height;
  std::vector<double> value(pixels);
  for (std::uint32_t y = 0; y < noise.height; ++y) {
    for (std::uint32_t x = 0; x < noise.width; ++x) value[std::size_t{y} * noise.width + x] = grid[y * nx + x].real();
  }
  grid = {};
  std::vector<std::uint32_t> order(pixels);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    // Equal values fall back to the pixel index, so the order is total and does not depend on how
    // std::sort treats ties.
    return value[a] != value[b] ? value[a] < value[b] : a < b;
  });
  std::vector<std::uint8_t> out(pixels);
  for (std::size_t rank = 0; rank < pixels; ++rank) {
    // The highest rank gives levels - 1. With 10 pixels and 4 levels the levels get 3, 2, 3 and 2
    // pixels.
    out[order[rank]] = static_cast<std::uint8_t>(rank * levels / pixels);
  }
  return out;
}

}  // namespace

unsigned noise_levels(const PinkNoise& noise) { return noise.levels != 0 ? noise.levels : noise.grey ? 16 : 4; }

Outcome<Pattern> pink_noise_pattern(const PinkNoise& noise) {
  // This comes before power_of_two_from, whose loop would not end for a side above 2^31.
  if (noise.width < 1 || noise.width > kMaxNoiseSide || noise.height < 1 || noise.height > kMaxNoiseSide) {
    return "the pink noise is " + std::to_string(noise.width) + " x " + std::to_string(noise.height) +
           " pixels, not 1 to " + std::to_string(kMaxNoiseSide) + " a side";
  }
  // The rounded sides count: 4096 x 1024 just fits, but 4096 x 1025 needs a grid of 4096 x 2048
  // and is refused.
  if (std::uint64_t{power_of_two_from(noise.width)} * power_of_two_from(noise.height) > kMaxNoiseGrid) {
    return "the pink noise of " + std::to_string(noise.width) + " x " + std::to_string(noise.height) +
           " pixels is too large (its grid of powers of two holds at most " + std::to_string(kMaxNoiseGrid) +
           " points)";
  }
  const unsigned levels = noise_levels(noise);
  const unsigned most = noise.grey ? 256 : 6;
  // At least two levels also keeps shade from dividing by zero.
  if (levels < 2 || levels > most) {
    return "the pink noise levels " + std::to_string(levels) + " are not 2 to " + std::to_string(most) +
           (noise.grey ? " greys" : " a channel");
  }
  Pattern pattern;
  IndexedPicture& picture = pattern.picture;
  picture.width = noise.width;
  picture.height = noise.height;
  // Rounds to the nearest shade: 4 levels give 0, 85, 170 and 255.
  const auto shade = [levels](unsigned l) { return static_cast<std::uint8_t>((255 * l + (levels - 1) / 2) / (levels - 1)); };
  try {
    if (noise.grey) {
      for (unsigned l = 0; l < levels; ++l) picture.colours.push_back(Rgb{shade(l), shade(l), shade(l)});
      const auto grey = channel(noise, 0, levels);
      picture.indices.assign(grey.begin(), grey.end());
    } else {
      // Blue varies fastest, matching the index computed below: with 4 levels, r = 1, g = 2, b = 3
      // is entry 27 in both.
      for (unsigned r = 0; r < levels; ++r) {
        for (unsigned g = 0; g < levels; ++g) {
          for (unsigned b = 0; b < levels; ++b) picture.colours.push_back(Rgb{shade(r), shade(g), shade(b)});
        }
      }
      const auto red = channel(noise, 0, levels), green = channel(noise, 1, levels), blue = channel(noise, 2, levels);
      picture.indices.resize(red.size());
      for (std::size_t i = 0; i < red.size(); ++i) {
        picture.indices[i] = static_cast<std::uint16_t>((red[i] * levels + green[i]) * levels + blue[i]);
      }
    }
  } catch (const std::bad_alloc&) {
    return std::string(kNotEnoughMemory);
  }
  return pattern;
}

}  // namespace make_core
