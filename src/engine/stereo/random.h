// The generator's random source: a 32-bit linear congruential recurrence,
//   state = state x 22695477 + 1 (mod 2^32), output = bits 16 to 30 of the new state,
// and the scaled draw below(n) = (output x n) / 32768, formed in 32 bits. The state
// starts at 1 unless seeded, so the same inputs always give the same picture.
#pragma once

#include <cstdint>

namespace engine::stereo {

class RandomSource {
 public:
  static constexpr std::uint32_t kMultiplier = 22695477u;
  static constexpr std::uint32_t kIncrement = 1u;
  static constexpr std::uint32_t kDefaultState = 1u;

  constexpr RandomSource() = default;
  constexpr explicit RandomSource(std::uint32_t state) : state_(state) {}

  constexpr std::uint32_t state() const { return state_; }
  constexpr void seed(std::uint32_t state) { state_ = state; }

  /// One step of the recurrence; the output is 0 to 32767.
  constexpr std::uint16_t next() {
    state_ = state_ * kMultiplier + kIncrement;
    return static_cast<std::uint16_t>((state_ >> 16) & 0x7FFF);
  }

  /// A draw from 0 to n - 1 for n at least 1 (0 for n = 0): one step.
  constexpr std::uint16_t below(std::uint16_t n) {
    const std::uint32_t v = next();
    return static_cast<std::uint16_t>((v * n) >> 15);
  }

  /// Moves the state on by `steps` steps, as that many calls of next() would, in
  /// O(log steps) multiplications.
  constexpr void discard(std::uint64_t steps) {
    // The composition of k steps is x -> A x + C; squaring doubles k.
    std::uint32_t a = kMultiplier, c = kIncrement;        // one step
    std::uint32_t total_a = 1u, total_c = 0u;             // no step
    while (steps != 0) {
      if (steps & 1u) {
        total_a *= a;
        total_c = total_c * a + c;
      }
      c = c * a + c;  // (A x + C) applied twice: A^2 x + (A C + C)
      a *= a;
      steps >>= 1;
    }
    state_ = state_ * total_a + total_c;
  }

  friend constexpr bool operator==(const RandomSource&, const RandomSource&) = default;

 private:
  std::uint32_t state_ = kDefaultState;
};

}  // namespace engine::stereo
