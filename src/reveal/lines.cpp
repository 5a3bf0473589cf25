/*
 * Splits a count into blocks that workers claim from a shared counter until it runs out or one
 * fails. The caller works as worker 0, then joins the rest before rethrowing.
 */
#include "reveal/lines.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace reveal {

int workers_for(int count, int threads, int block) {
  // Rounds up: 5 items in blocks of 2 make (5 + 1) / 2 = 3 blocks.
  const int blocks = count <= 0 ? 0 : (count + std::max(block, 1) - 1) / std::max(block, 1);
  return std::clamp(blocks, 1, std::max(threads, 1));
}

void for_blocks(int count, int threads, int block, const std::function<void(int worker, int begin, int end)>& work) {
  if (count <= 0) return;
  block = std::max(block, 1);
  const int workers = workers_for(count, threads, block);
  if (workers == 1) {
    for (int begin = 0; begin < count; begin += block) work(0, begin, std::min(count, begin + block));
    return;
  }
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first_error;
  std::mutex error_lock;
  const auto run = [&](int worker) {
    try {
      // Relaxed order suffices: the flag only stops further claims, and first_error is read after
      // the joins.
      while (!failed.load(std::memory_order_relaxed)) {
        const int begin = next.fetch_add(block);
        if (begin >= count) break;
        work(worker, begin, std::min(count, begin + block));
      }
    } catch (...) {
      const std::lock_guard<std::mutex> hold(error_lock);
      if (!first_error) first_error = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> started;
  // Reserved up front, since a reallocation that threw below would destroy joinable threads and
  // terminate the program.
  started.reserve(static_cast<std::size_t>(workers) - 1);
  for (int worker = 1; worker < workers; ++worker) {
    try {
      started.emplace_back(run, worker);
    } catch (const std::system_error&) {
      break;  // the threads there are share the blocks
    }
  }
  // run catches whatever work throws, so the joins are always reached.
  run(0);
  for (std::thread& thread : started) thread.join();
  if (first_error) std::rethrow_exception(first_error);
}

}  // namespace reveal
