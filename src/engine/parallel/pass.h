// The picture pass of engine/stereo/picture.h spread over threads. The picture and
// the random state it leaves are the same for every thread count: each line starts
// from the state the one-thread pass reaches it in, found by jumping ahead over the
// draws of the lines before it in the pass order.
//
// Work goes out in blocks of lines to the calling thread and up to threads - 1 more;
// each thread has its own line generator. The call returns once the picture is made
// and every thread that took part has finished; a thread that the system starts only
// after that ends at once without touching the picture. Memory beyond the caller's arrays: 8 bytes
// a line for the draw counts and the tables of one generator a thread. With one
// thread (or a picture of one block) no thread is started at all.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "engine/stereo/line.h"
#include "engine/stereo/pattern.h"
#include "engine/stereo/picture.h"
#include "engine/stereo/random.h"

namespace engine::parallel {

/// The threads std::thread reports the machine to run at once; 1 when it cannot say.
unsigned hardware_threads();

/// Starts a thread of its own that runs `work` and is not waited for (as a detached
/// std::thread does); throws std::system_error when no thread can be started. The
/// work may start at any time, even after the pass is over, or never.
using ThreadStarter = std::function<void(std::function<void()> work)>;

/// The threads a pass may use: at most `count` (0 counts as 1), the calling thread
/// among them, the others started by `start` (a detached std::thread when empty). A
/// thread that cannot be started leaves its share to the threads there are, down to
/// the calling thread alone: the picture and the random state are the same.
struct Threads {
  unsigned count = 1;
  ThreadStarter start;
};

/// engine::stereo::make_picture on up to `threads` threads (0 counts as 1). The
/// colours may be the memory of the 16-bit depth values: every line's draws are
/// counted before any line is made.
void make_picture(const stereo::Settings& settings, const stereo::PatternStore& store,
                  stereo::DepthPicture<std::uint8_t> depth, std::span<stereo::Colour> colours,
                  stereo::RandomSource& random, unsigned threads);
void make_picture(const stereo::Settings& settings, const stereo::PatternStore& store,
                  stereo::DepthPicture<std::uint16_t> depth, std::span<stereo::Colour> colours,
                  stereo::RandomSource& random, unsigned threads);
void make_picture(const stereo::Settings& settings, const stereo::PatternStore& store,
                  stereo::DepthPicture<std::uint8_t> depth, std::span<stereo::Colour> colours,
                  stereo::RandomSource& random, const Threads& threads);
void make_picture(const stereo::Settings& settings, const stereo::PatternStore& store,
                  stereo::DepthPicture<std::uint16_t> depth, std::span<stereo::Colour> colours,
                  stereo::RandomSource& random, const Threads& threads);

/// PatternStore::fill_random on up to `threads` threads: the same entries and the
/// same end state.
void fill_random(stereo::PatternStore& store, stereo::RandomSource& random, std::uint16_t colours,
                 unsigned threads);
void fill_random(stereo::PatternStore& store, stereo::RandomSource& random, std::uint16_t colours,
                 const Threads& threads);

}  // namespace engine::parallel
