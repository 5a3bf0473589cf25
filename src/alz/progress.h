// The progress line of a batch and every message printed while it is shown.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>

namespace alz {

/// Shown only when `live` (standard error is a terminal and the run is not quiet):
/// "3/10 pictures, 2.5 pictures/s, time left 3 s" (of one:
/// "0/1 picture"), redrawn at most ten times a
/// second, cleared before each message.
class Reporter {
 public:
  Reporter(std::ostream& err, bool live, std::size_t total);

  /// Prints "alz: NAME: REASON" (over the progress line, when shown).
  void problem(const std::string& name, const std::string& reason);
  /// One more picture is done, made or failed.
  void finished_one();
  /// Redraws the line until every picture is done; called on a thread of its own.
  void follow();

 private:
  void draw();

  std::ostream& err_;
  const bool live_;
  const std::size_t total_;
  const std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::size_t done_ = 0;
  bool drawn_ = false;
};

}  // namespace alz
