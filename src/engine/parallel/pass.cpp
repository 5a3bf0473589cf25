// Blocks of work handed out through one atomic counter; the engine's pieces do the
// rest.
#include "engine/parallel/pass.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace engine::parallel {

namespace {

using stereo::Colour;
using stereo::DepthPicture;
using stereo::LineGenerator;
using stereo::PatternStore;
using stereo::RandomSource;
using stereo::Settings;

// Lines of a block: a block of wide lines is tens of microseconds of work, far more
// than taking it from the counter; narrow pictures still split into enough blocks.
constexpr std::size_t kLinesPerBlock = 8;
// Store entries of a block of the random fill.
constexpr std::size_t kEntriesPerBlock = std::size_t{1} << 16;

std::size_t blocks_of(std::size_t items, std::size_t per_block) { return (items + per_block - 1) / per_block; }

unsigned threads_for(unsigned threads, std::size_t blocks) {
  return static_cast<unsigned>(std::clamp<std::size_t>(blocks, 1, std::max(threads, 1u)));
}

// Runs work(worker, block) for every block once, on the calling thread (worker 0)
// and threads - 1 more. A thread that cannot be started leaves its share to the
// others. The work must not throw.
template <typename Work>
void run_blocks(unsigned threads, std::size_t blocks, const Work& work) {
  std::atomic<std::size_t> next{0};
  auto worker = [&](unsigned index) {
    for (std::size_t block = next.fetch_add(1, std::memory_order_relaxed); block < blocks;
         block = next.fetch_add(1, std::memory_order_relaxed)) {
      work(index, block);
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(threads > 1 ? threads - 1 : 0);
  for (unsigned t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(worker, t);
    } catch (const std::system_error&) {
      break;
    }
  }
  worker(0);
  for (auto& thread : pool) thread.join();
}

template <typename Value>
void make_picture_of(const Settings& settings, const PatternStore& store, DepthPicture<Value> depth,
                     std::span<Colour> colours, RandomSource& random, unsigned threads) {
  if (!depth.consistent() || colours.size() != depth.values.size() || depth.height == 0) return;
  const std::size_t height = depth.height;
  const std::size_t blocks = blocks_of(height, kLinesPerBlock);
  threads = threads_for(threads, blocks);
  if (threads == 1) {
    stereo::make_picture(settings, store, depth, colours, random);
    return;
  }

  std::vector<std::uint64_t> draws(height);
  run_blocks(threads, blocks, [&](unsigned, std::size_t block) {
    const std::size_t first = block * kLinesPerBlock;
    const std::size_t count = std::min(kLinesPerBlock, height - first);
    stereo::count_line_draws(settings, depth, first, std::span(draws).subspan(first, count));
  });
  const std::uint64_t total = stereo::draws_before_lines(draws);

  std::vector<LineGenerator> generators(threads, LineGenerator(settings));
  const RandomSource start = random;
  run_blocks(threads, blocks, [&](unsigned worker, std::size_t block) {
    const std::size_t first = block * kLinesPerBlock;
    const std::size_t count = std::min(kLinesPerBlock, height - first);
    stereo::make_lines(generators[worker], store, depth, colours, draws, start, first, count);
  });
  random.discard(total);
}

}  // namespace

unsigned hardware_threads() { return std::max(std::thread::hardware_concurrency(), 1u); }

void make_picture(const Settings& settings, const PatternStore& store, DepthPicture<std::uint8_t> depth,
                  std::span<Colour> colours, RandomSource& random, unsigned threads) {
  make_picture_of(settings, store, depth, colours, random, threads);
}

void make_picture(const Settings& settings, const PatternStore& store, DepthPicture<std::uint16_t> depth,
                  std::span<Colour> colours, RandomSource& random, unsigned threads) {
  make_picture_of(settings, store, depth, colours, random, threads);
}

void fill_random(PatternStore& store, RandomSource& random, std::uint16_t colours, unsigned threads) {
  const std::size_t entries = store.entries().size();
  const std::size_t blocks = blocks_of(entries, kEntriesPerBlock);
  threads = threads_for(threads, blocks);
  if (threads == 1) {
    store.fill_random(random, colours);
    return;
  }
  const RandomSource start = random;
  run_blocks(threads, blocks, [&](unsigned, std::size_t block) {
    const std::size_t first = block * kEntriesPerBlock;
    stereo::fill_random_entries(store, start, colours, first, std::min(kEntriesPerBlock, entries - first));
  });
  random.discard(entries);
}

}  // namespace engine::parallel
