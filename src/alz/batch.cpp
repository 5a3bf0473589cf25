// Jobs over a pool of threads.
#include "alz/batch.h"

#include <atomic>
#include <new>
#include <thread>
#include <vector>

namespace alz {

std::size_t run_batch(std::size_t count, std::size_t threads, Reporter& reporter,
                      const std::function<std::string(std::size_t)>& name,
                      const std::function<Outcome<Done>(std::size_t)>& job) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed{0};
  auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      std::string reason;
      bool ok = false;
      try {
        auto done = job(i);
        ok = done.ok();
        if (!ok) reason = done.reason();
      } catch (const std::bad_alloc&) {
        reason = "out of memory";
      } catch (const std::exception& e) {
        reason = e.what();
      }
      if (!ok) {
        ++failed;
        reporter.problem(name(i), reason);
      }
      reporter.finished_one();
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  std::thread follower([&] { reporter.follow(); });
  work();
  for (auto& thread : pool) thread.join();
  follower.join();
  return failed.load();
}

}  // namespace alz
