// The progress line.
#include "alz/progress.h"

#include <cmath>
#include <cstdio>

#include "alz/cli.h"

namespace alz {

Reporter::Reporter(std::ostream& err, bool live, std::size_t total)
    : err_(err), live_(live), total_(total), start_(std::chrono::steady_clock::now()) {}

// Holds the mutex for the whole message so that it cannot mix with a redraw. Clearing drawn_
// records that the cursor now stands on a fresh line.
void Reporter::problem(const std::string& name, const std::string& reason) {
  std::lock_guard lock(mutex_);
  if (live_ && drawn_) err_ << "\r\033[K";
  err_ << kProgram << ": " << name << ": " << reason << '\n';
  err_.flush();
  drawn_ = false;
}

void Reporter::finished_one() {
  {
    std::lock_guard lock(mutex_);
    ++done_;
  }
  // Notified after the lock is released, so the woken thread need not wait for it.
  wake_.notify_all();
}

void Reporter::follow() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (live_) draw();
    if (done_ == total_) break;
    // The wait releases the mutex so that other threads can report. Its predicate ignores all but
    // the last picture, which keeps redraws 100 ms apart.
    wake_.wait_for(lock, std::chrono::milliseconds(100), [&] { return done_ == total_; });
    if (done_ == total_) {
      if (live_) draw();
      break;
    }
  }
  if (live_ && drawn_) {
    err_ << '\n';
    err_.flush();
  }
}

// Called with mutex_ held, as it reads done_ and writes drawn_.
void Reporter::draw() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0.0;
  char line[160];
  const char* const noun = total_ == 1 ? "picture" : "pictures";
  if (done_ == 0 || rate <= 0) {
    std::snprintf(line, sizeof line, "%zu/%zu %s, -- pictures/s, time left --", done_, total_, noun);
  } else {
    // With 3 of 10 done at 2.5 a second, 7 / 2.5 = 2.8, shown as 3 s.
    const double left = static_cast<double>(total_ - done_) / rate;
    std::snprintf(line, sizeof line, "%zu/%zu %s, %.1f pictures/s, time left %.0f s", done_, total_, noun, rate,
                  std::ceil(left));
  }
  err_ << "\r\033[K" << line;
  err_.flush();
  drawn_ = true;
}

}  // namespace alz
