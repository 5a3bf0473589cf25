// The random source is defined in its header; this unit checks its jump-ahead at
// compile time.
#include "engine/stereo/random.h"

namespace engine::stereo {

namespace {

constexpr bool discard_matches_steps(std::uint32_t seed, std::uint64_t steps) {
  RandomSource stepped(seed), jumped(seed);
  for (std::uint64_t i = 0; i < steps; ++i) stepped.next();
  jumped.discard(steps);
  return stepped == jumped;
}

static_assert(discard_matches_steps(1u, 0) && discard_matches_steps(1u, 1) && discard_matches_steps(7u, 37));

}  // namespace

}  // namespace engine::stereo
