// The named draws over the run's random source.
#include "alzura/stereo/random_source.h"

namespace stereo {

std::uint16_t next_output(State& s) { return s.random.next(); }

std::uint16_t random(State& s, std::uint16_t n) { return s.random.below(n); }

}  // namespace stereo
