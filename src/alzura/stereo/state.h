// Everything the program's stereogram generator keeps between calls: the settings,
// the random source, the pattern store and the line generator with its two tables.
// One value per run; the work is the engine's (engine/stereo).
#pragma once

#include <cstdint>

#include "engine/stereo/line.h"
#include "engine/stereo/pattern.h"
#include "engine/stereo/random.h"

namespace stereo {

constexpr std::uint16_t NPUNTOS = 1;      // entries inserted or removed per level of change
constexpr std::uint16_t kLevels = 16;     // colours 0-15 are the depth levels
constexpr std::uint16_t kLines = 480;

using engine::stereo::Colour;

struct State {
  std::uint16_t rep = 0;                  // pattern width, 40 to 100 once accepted
  std::uint16_t paralelo = 0;             // non-zero: the level of a pixel is 15 - its colour
  engine::stereo::RandomSource random;    // starts at state 1, never reseeded
  engine::stereo::PatternStore patron;    // rep x 480 colours, row-major
  engine::stereo::LineGenerator generator;  // the period table and the source table
};

/// The generator settings of the state's rep and paralelo.
engine::stereo::Settings settings(const State& s);

/// Makes the line generator fit the current settings: a generator made for other
/// settings is replaced by a new one, whose tables are all 0.
engine::stereo::LineGenerator& line_generator(State& s);

}  // namespace stereo
