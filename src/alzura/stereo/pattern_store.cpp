// The run's pattern store over the engine's store.
#include "alzura/stereo/pattern_store.h"

namespace stereo {

bool allocate_store(State& s) { return s.patron.allocate(kLines, s.rep); }

void sorteapatron(State& s) { s.patron.fill_random(s.random, 16); }

void copiapatron(State& s, const engine::Surface& picture) { s.patron.fill_from(picture); }

void cogepatron(const State& s, std::span<Colour> table, std::uint16_t numlin, std::uint16_t ini, std::uint16_t fin) {
  s.patron.copy_into(table, numlin, ini, fin);
}

}  // namespace stereo
