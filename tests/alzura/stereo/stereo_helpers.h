// What the stereogram tests share: a fixture with a run's generator state and a
// 640x480 picture, the random source written out again, to count and predict draws,
// and a pattern store filled with random draws.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "alzura/stereo/state.h"
#include "engine/surface/surface.h"

namespace stereo_testing {

constexpr std::uint32_t kMultiplier = 22695477u;

// The multiplier's inverse modulo 2^32, by Newton's iteration (each step doubles the
// number of correct low bits; an odd number is its own inverse modulo 8).
constexpr std::uint32_t inverse_multiplier() {
  std::uint32_t x = kMultiplier;
  for (int i = 0; i < 5; ++i) x *= 2u - kMultiplier * x;
  return x;
}
static_assert(kMultiplier * inverse_multiplier() == 1u);

// The random source written out again, to count and predict draws.
struct ReferenceSource {
  std::uint32_t state = 1;
  std::uint16_t next() {
    state = state * kMultiplier + 1u;
    return static_cast<std::uint16_t>((state >> 16) & 0x7FFF);
  }
  std::uint16_t draw(std::uint16_t n) { return static_cast<std::uint16_t>((std::uint32_t{next()} * n) >> 15); }
  void advance(long steps) {
    for (long i = 0; i < steps; ++i) next();
  }
};

/// A table of 200 entries, as large as the tables of the widest pattern.
using Table = std::array<stereo::Colour, 200>;

/// A test with the generator state of a fresh run and a 640x480 picture of colour 0.
class StereoTest : public ::testing::Test {
 protected:
  stereo::State gen;
  engine::Surface picture{640, 480};

  /// The generator state and the picture as at the start of a run.
  void reset_all() {
    gen = stereo::State{};
    picture = engine::Surface(640, 480);
  }

  /// Entry `index` of the pattern store.
  std::uint16_t store_entry(std::size_t index) const { return gen.patron.entries()[index]; }

  /// Sets rep and paralelo, allocates the pattern store and fills it with random
  /// draws; fails when the store is refused.
  testing::AssertionResult random_store(std::uint16_t rep, std::uint16_t paralelo = 0);

  /// Sets rep and makes the line generator fit it, with both tables 0.
  void set_rep(std::uint16_t rep) {
    gen.rep = rep;
    stereo::line_generator(gen);
  }
};

}  // namespace stereo_testing
