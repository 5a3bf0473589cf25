// Blocks of work handed out through atomic counters; the engine's pieces do the rest.
#include "engine/parallel/pass.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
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
// Lines of a block of the counting, which takes a tenth of the time of making them.
constexpr std::size_t kLinesPerCountBlock = 64;
// Store entries of a block of the random fill.
constexpr std::size_t kEntriesPerBlock = std::size_t{1} << 16;

std::size_t blocks_of(std::size_t items, std::size_t per_block) { return (items + per_block - 1) / per_block; }

unsigned threads_for(unsigned threads, std::size_t blocks) {
  return static_cast<unsigned>(std::clamp<std::size_t>(blocks, 1, std::max(threads, 1u)));
}

// The threads of one call. A thread that starts after the call has closed its crew
// does nothing and ends: the call never waits for a thread to be started, only for
// the ones that joined in to leave. The crew lives on the heap, shared by the call and
// its threads, so a thread that starts late still finds it.
class Crew {
 public:
  /// Called by a thread as it starts: true when it may work.
  bool enter() {
    std::uint32_t state = state_.load();
    do {
      if (state & kClosed) return false;
    } while (!state_.compare_exchange_weak(state, state + 1));
    return true;
  }
  /// Called by a thread that entered, when it is done.
  void leave() {
    if (state_.fetch_sub(1) - 1 == kClosed) state_.notify_all();
  }
  /// Called by the call: no thread enters any more; returns once all that did have
  /// left.
  void close() {
    for (std::uint32_t state = state_.fetch_or(kClosed) | kClosed; state != kClosed; state = state_.load()) {
      state_.wait(state);
    }
  }

 private:
  static constexpr std::uint32_t kClosed = std::uint32_t{1} << 31;
  std::atomic<std::uint32_t> state_{0};  // kClosed, and the threads at work
};

// Starts threads - 1 threads (by `start`, or as detached std::threads) that run
// worker(index) for index 1 to threads - 1 if they start in time, runs worker(0) on
// the calling thread and waits for every worker that started. A thread that cannot be
// started, or starts when the work is done, leaves its share to the others: no work
// may wait for a given worker. The work must not throw.
template <typename Worker>
void run_workers(unsigned threads, const ThreadStarter& start, const Worker& worker) {
  const auto crew = std::make_shared<Crew>();
  for (unsigned t = 1; t < threads; ++t) {
    auto work = [crew, &worker, t] {
      if (!crew->enter()) return;
      worker(t);
      crew->leave();
    };
    try {
      if (start) {
        start(work);
      } else {
        std::thread(work).detach();
      }
    } catch (const std::system_error&) {
      break;
    }
  }
  worker(0);
  crew->close();
}

// Hands out blocks 0 to count - 1, each once, to whoever asks first.
class Blocks {
 public:
  explicit Blocks(std::size_t count) : count_(count) {}
  template <typename Work>
  std::size_t run(const Work& work) {
    std::size_t done = 0;
    for (std::size_t block = next_.fetch_add(1, std::memory_order_relaxed); block < count_;
         block = next_.fetch_add(1, std::memory_order_relaxed), ++done) {
      work(block);
    }
    return done;
  }

 private:
  std::size_t count_;
  std::atomic<std::size_t> next_{0};
};

// The pass on several threads, in two steps: every line's draws are counted, then
// the calling thread adds them up in the pass order and lets the lines be made.
// Each worker counts lines while any are left, then waits for the sums and makes
// lines; only the calling thread waits for the counting to end, and it waits for
// workers that are counting, never for one that has not started yet (a late worker
// finds the counting done and goes straight to making lines, or finds the picture
// done and ends).
template <typename Value>
void make_picture_of(const Settings& settings, const PatternStore& store, DepthPicture<Value> depth,
                     std::span<Colour> colours, RandomSource& random, const Threads& crew) {
  if (!depth.consistent() || colours.size() != depth.values.size() || depth.height == 0) return;
  const std::size_t height = depth.height;
  const std::size_t line_blocks = blocks_of(height, kLinesPerBlock);
  const unsigned threads = threads_for(crew.count, line_blocks);
  if (threads == 1) {
    stereo::make_picture(settings, store, depth, colours, random);
    return;
  }

  std::vector<std::uint64_t> draws(height);
  std::vector<LineGenerator> generators(threads, LineGenerator(settings));
  const std::size_t count_blocks = blocks_of(height, kLinesPerCountBlock);
  Blocks counting(count_blocks), making(line_blocks);
  std::atomic<std::size_t> counted{0};
  std::atomic<unsigned> ready{0};
  const RandomSource start = random;
  std::uint64_t total = 0;

  run_workers(threads, crew.start, [&](unsigned worker) {
    const std::size_t done = counting.run([&](std::size_t block) {
      const std::size_t first = block * kLinesPerCountBlock;
      const std::size_t count = std::min(kLinesPerCountBlock, height - first);
      stereo::count_line_draws(settings, depth, first, std::span(draws).subspan(first, count));
    });
    if (worker == 0) {
      counted.fetch_add(done, std::memory_order_acq_rel);
      for (std::size_t seen = counted.load(std::memory_order_acquire); seen < count_blocks;
           seen = counted.load(std::memory_order_acquire)) {
        counted.wait(seen, std::memory_order_acquire);
      }
      total = stereo::draws_before_lines(draws);
      ready.store(1, std::memory_order_release);
      ready.notify_all();
    } else {
      if (done != 0) {
        counted.fetch_add(done, std::memory_order_acq_rel);
        counted.notify_all();
      }
      ready.wait(0, std::memory_order_acquire);
    }
    making.run([&](std::size_t block) {
      const std::size_t first = block * kLinesPerBlock;
      const std::size_t count = std::min(kLinesPerBlock, height - first);
      stereo::make_lines(generators[worker], store, depth, colours, draws, start, first, count);
    });
  });
  random.discard(total);
}

}  // namespace

unsigned hardware_threads() { return std::max(std::thread::hardware_concurrency(), 1u); }

void make_picture(const Settings& settings, const PatternStore& store, DepthPicture<std::uint8_t> depth,
                  std::span<Colour> colours, RandomSource& random, unsigned threads) {
  make_picture_of(settings, store, depth, colours, random, Threads{threads, {}});
}

void make_picture(const Settings& settings, const PatternStore& store, DepthPicture<std::uint16_t> depth,
                  std::span<Colour> colours, RandomSource& random, unsigned threads) {
  make_picture_of(settings, store, depth, colours, random, Threads{threads, {}});
}

void make_picture(const Settings& settings, const PatternStore& store, DepthPicture<std::uint8_t> depth,
                  std::span<Colour> colours, RandomSource& random, const Threads& threads) {
  make_picture_of(settings, store, depth, colours, random, threads);
}

void make_picture(const Settings& settings, const PatternStore& store, DepthPicture<std::uint16_t> depth,
                  std::span<Colour> colours, RandomSource& random, const Threads& threads) {
  make_picture_of(settings, store, depth, colours, random, threads);
}

void fill_random(PatternStore& store, RandomSource& random, std::uint16_t colours, unsigned threads) {
  fill_random(store, random, colours, Threads{threads, {}});
}

void fill_random(PatternStore& store, RandomSource& random, std::uint16_t colours, const Threads& crew) {
  const std::size_t entries = store.entries().size();
  const std::size_t blocks = blocks_of(entries, kEntriesPerBlock);
  const unsigned threads = threads_for(crew.count, blocks);
  if (threads == 1) {
    store.fill_random(random, colours);
    return;
  }
  const RandomSource start = random;
  Blocks filling(blocks);
  run_workers(threads, crew.start, [&](unsigned) {
    filling.run([&](std::size_t block) {
      const std::size_t first = block * kEntriesPerBlock;
      stereo::fill_random_entries(store, start, colours, first, std::min(kEntriesPerBlock, entries - first));
    });
  });
  random.discard(entries);
}

}  // namespace engine::parallel
