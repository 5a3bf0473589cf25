// The engine's pass as the make core runs it. Two builds of these functions give
// the same pictures and random states: pass.cpp spreads the work over up to
// `threads` threads with the engine's parallel pass, pass_one_thread.cpp (which the
// page compiles instead, having no threads) runs it on the calling thread.
#pragma once

#include <cstdint>
#include <span>

#include "engine/stereo/line.h"
#include "engine/stereo/pattern.h"
#include "engine/stereo/picture.h"
#include "engine/stereo/random.h"

namespace make_core {

void fill_random(engine::stereo::PatternStore& store, engine::stereo::RandomSource& random, std::uint16_t colours,
                 unsigned threads);

void run_pass(const engine::stereo::Settings& settings, const engine::stereo::PatternStore& store,
              engine::stereo::DepthPicture<std::uint8_t> depth, std::span<engine::stereo::Colour> colours,
              engine::stereo::RandomSource& random, unsigned threads);
void run_pass(const engine::stereo::Settings& settings, const engine::stereo::PatternStore& store,
              engine::stereo::DepthPicture<std::uint16_t> depth, std::span<engine::stereo::Colour> colours,
              engine::stereo::RandomSource& random, unsigned threads);

}  // namespace make_core
