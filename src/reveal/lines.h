// Lines of a reveal spread over threads. Each line's reading depends only on the
// picture and on what earlier passes left, never on the order lines are taken in, so
// the result is the same for every thread count.
//
// Work goes out in blocks of lines, through an atomic counter, to the calling thread
// and up to threads - 1 more (std::thread), which the call waits for. Each worker has
// an index from 0 below workers_for(): the calls with one index run on one thread one
// after the other, so a worker's own decoder and buffers need no lock. A thread that
// cannot be started leaves its share to the others, down to the calling thread alone.
// The first exception thrown by the work stops the handing out of blocks and is
// thrown again once every worker has finished.
#pragma once

#include <functional>

namespace reveal {

/// The workers for_blocks() may use on `count` items in blocks of `block`: at most
/// `threads` (below 1 counts as 1) and at most one a block.
int workers_for(int count, int threads, int block);

/// Runs work(worker, begin, end) for blocks [begin, end) covering 0 to `count`, on up
/// to workers_for(count, threads, block) threads.
void for_blocks(int count, int threads, int block, const std::function<void(int worker, int begin, int end)>& work);

}  // namespace reveal
