/*
 * Steps a 32-bit linear congruential generator kept in state and scales its 15-bit output to 0..n
 * - 1.
 */
#include "stereo/random.h"

#include "stereo/state.h"

namespace stereo {

std::uint16_t next_output() {
  state.random_state = state.random_state * 22695477u + 1u;
  return static_cast<std::uint16_t>((state.random_state >> 16) & 0x7FFF);
}

std::uint16_t random(std::uint16_t n) {
  const std::uint32_t v = next_output();
  return static_cast<std::uint16_t>((v * n) >> 15);
}

}  // namespace stereo
