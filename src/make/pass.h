// The engine's pass as the make core runs it. Two builds of these functions give
// the same pictures and random states: pass.cpp spreads the work over up to
// `threads` threads with the engine's parallel pass, pass_one_thread.cpp (which the
// page compiles instead, having no threads) runs it on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/stereo/line.h"
#include "engine/stereo/pattern.h"
#include "engine/stereo/picture.h"
#include "engine/stereo/random.h"

namespace make_core {

/// The workers that run `blocks` blocks of work on up to `threads` threads (0 counts
/// as 1): never more than the blocks, and 1 in the page's build.
unsigned workers_for(std::size_t blocks, unsigned threads);

/// Runs work(block, worker) once for every block from 0 to blocks - 1, on `workers`
/// workers numbered from 0 (the calling thread is worker 0, the others run on
/// threads of their own; one that cannot be started leaves its share to the others).
/// Returns once every block is done. The work must not throw, and must give the same
/// result whichever worker takes a block.
void run_blocks(std::size_t blocks, unsigned workers, const std::function<void(std::size_t, unsigned)>& work);

void fill_random(engine::stereo::PatternStore& store, engine::stereo::RandomSource& random, std::uint16_t colours,
                 unsigned threads);

void run_pass(const engine::stereo::Settings& settings, const engine::stereo::PatternStore& store,
              engine::stereo::DepthPicture<std::uint8_t> depth, std::span<engine::stereo::Colour> colours,
              engine::stereo::RandomSource& random, unsigned threads);
void run_pass(const engine::stereo::Settings& settings, const engine::stereo::PatternStore& store,
              engine::stereo::DepthPicture<std::uint16_t> depth, std::span<engine::stereo::Colour> colours,
              engine::stereo::RandomSource& random, unsigned threads);

}  // namespace make_core
