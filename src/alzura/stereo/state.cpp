// The generator settings of a run and the line generator that fits them.
#include "alzura/stereo/state.h"

namespace stereo {

engine::stereo::Settings settings(const State& s) {
  return engine::stereo::Settings{s.rep, s.paralelo != 0, NPUNTOS, kLevels};
}

engine::stereo::LineGenerator& line_generator(State& s) {
  const auto wanted = settings(s);
  const auto& have = s.generator.settings();
  if (have.period != wanted.period || have.inverted != wanted.inverted ||
      have.points_per_level != wanted.points_per_level || have.levels != wanted.levels) {
    s.generator = engine::stereo::LineGenerator(wanted);
  }
  return s.generator;
}

}  // namespace stereo
