// The pass on up to `threads` threads, through the engine's parallel pass.
#include "make/pass.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/parallel/pass.h"

namespace make_core {

// Takes the smaller of the two counts but never less than 1: 3 blocks on 8 threads give 3, and 0
// blocks give 1. Raising threads to at least 1 also keeps the clamp's upper bound from falling
// below its lower one.
unsigned workers_for(std::size_t blocks, unsigned threads) {
  return static_cast<unsigned>(std::clamp<std::size_t>(blocks, 1, std::max(threads, 1u)));
}

void run_blocks(std::size_t blocks, unsigned workers, const std::function<void(std::size_t, unsigned)>& work) {
  // Each fetch_add hands out a block number once, so no two workers take the same block. Relaxed
  // order is enough: the counter guards no other data, and the joins make the workers' results
  // visible to the caller.
  std::atomic<std::size_t> next{0};
  auto worker = [&](unsigned index) {
    for (std::size_t block = next.fetch_add(1, std::memory_order_relaxed); block < blocks;
         block = next.fetch_add(1, std::memory_order_relaxed)) {
      work(block, index);
    }
  };
  std::vector<std::thread> crew;
  for (unsigned index = 1; index < workers; ++index) {
    try {
      crew.emplace_back(worker, index);
    } catch (const std::system_error&) {
      // The threads started so far and worker 0 drain the counter between them, so a failed start
      // loses no block.
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  worker(0);
  // The threads hold references to this call's locals, so they must end before it returns.
  for (auto& thread : crew) thread.join();
}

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
