// The pass on up to `threads` threads, through the engine's parallel pass.
#include "make/pass.h"

#include "engine/parallel/pass.h"

namespace make_core {

void fill_random(engine::stereo::PatternStore& store, engine::stereo::RandomSource& random, std::uint16_t colours,
                 unsigned threads) {
  engine::parallel::fill_random(store, random, colours, threads);
}

void run_pass(const engine::stereo::Settings& settings, const engine::stereo::PatternStore& store,
              engine::stereo::DepthPicture<std::uint8_t> depth, std::span<engine::stereo::Colour> colours,
              engine::stereo::RandomSource& random, unsigned threads) {
  engine::parallel::make_picture(settings, store, depth, colours, random, threads);
}

void run_pass(const engine::stereo::Settings& settings, const engine::stereo::PatternStore& store,
              engine::stereo::DepthPicture<std::uint16_t> depth, std::span<engine::stereo::Colour> colours,
              engine::stereo::RandomSource& random, unsigned threads) {
  engine::parallel::make_picture(settings, store, depth, colours, random, threads);
}

}  // namespace make_core
