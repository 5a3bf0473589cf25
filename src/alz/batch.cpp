// Jobs over a pool of threads, within the memory of the machine.
#include "alz/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "image/format.h"
#include "make/pcx.h"
#include "make/pixels.h"
#include "make/outcome.h"

namespace alz {

namespace {

// The memory in use by the jobs in flight, given out by need.
class Gate {
 public:
  explicit Gate(std::uint64_t budget) : budget_(budget) {}
  // Waits until `need` fits beside what is in use (or nothing is in use) and takes
  // it; returns what was taken.
  std::uint64_t take(std::uint64_t need) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return in_use_ == 0 || in_use_ + need <= budget_; });
    in_use_ += need;
    return need;
  }
  void give_back(std::uint64_t taken) {
    {
      std::lock_guard lock(mutex_);
      in_use_ -= taken;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t budget_;
  std::uint64_t in_use_ = 0;
};

std::uint32_t big_endian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The first number of a PNM header from `at`, past white space and comments.
std::optional<std::uint64_t> pnm_number(const std::vector<std::uint8_t>& b, std::size_t& at) {
  for (;;) {
    while (at < b.size() && std::strchr(" \t\r\n\v\f", b[at]) != nullptr && b[at] != 0) ++at;
    if (at < b.size() && b[at] == '#') {
      while (at < b.size() && b[at] != '\n' && b[at] != '\r') ++at;
      continue;
    }
    break;
  }
  if (at >= b.size() || b[at] < '0' || b[at] > '9') return std::nullopt;
  std::uint64_t v = 0;
  while (at < b.size() && b[at] >= '0' && b[at] <= '9') {
    v = std::min<std::uint64_t>(v * 10 + (b[at++] - '0'), std::uint64_t{1} << 40);
  }
  return v;
}

// Width x height from the start of a file, where its format puts them there.
std::optional<std::uint64_t> pixels_of_start(const std::vector<std::uint8_t>& b) {
  switch (image::detect_format(b)) {
    case image::Format::png:
      if (b.size() >= 24 && std::memcmp(b.data() + 12, "IHDR", 4) == 0) {
        return std::uint64_t{big_endian32(b.data() + 16)} * big_endian32(b.data() + 20);
      }
      return std::nullopt;
    case image::Format::pcx: {
      const auto g = make_core::pcx_geometry(b);
      if (const auto* ok = std::get_if<make_core::PcxGeometry>(&g)) return std::uint64_t{ok->width} * ok->height;
      return std::nullopt;
    }
    case image::Format::pnm: {
      if (b.size() < 3 || b[1] < '1' || b[1] > '6') return std::nullopt;  // PAM: left to the bound
      std::size_t at = 2;
      const auto w = pnm_number(b, at);
      const auto h = w ? pnm_number(b, at) : std::nullopt;
      if (!h) return std::nullopt;
      return *w * *h;
    }
    case image::Format::jpeg: {
      // The markers up to the first frame header (SOF0 to SOF15 but DHT, JPG, DAC).
      for (std::size_t at = 2; at + 9 <= b.size();) {
        if (b[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) {
          ++at;
          continue;
        }
        const std::size_t length = (std::size_t{b[at + 2]} << 8) | b[at + 3];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
          const std::uint64_t height = (std::uint64_t{b[at + 5]} << 8) | b[at + 6];
          const std::uint64_t width = (std::uint64_t{b[at + 7]} << 8) | b[at + 8];
          return width * height;
        }
        at += 2 + length;
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::size_t run_batch(std::size_t count, std::size_t threads, Reporter& reporter,
                      const std::function<std::string(std::size_t)>& name,
                      const std::function<Outcome<Done>(std::size_t)>& job, const MemoryPlan& memory) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed{0};
  const bool planned = memory.need && memory.budget > 0;
  Gate gate(memory.budget);
  auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      std::string reason;
      bool ok = false;
      const std::uint64_t taken = planned ? gate.take(memory.need(i)) : 0;
      try {
        auto done = job(i);
        ok = done.ok();
        if (!ok) reason = done.reason();
      } catch (const std::bad_alloc&) {
        reason = make_core::kNotEnoughMemory;
      } catch (const std::exception& e) {
        reason = e.what();
      }
      if (planned) gate.give_back(taken);
      if (!ok) {
        ++failed;
        reporter.problem(name(i), reason);
      }
      reporter.finished_one();
    }
  };
  // A thread that cannot be started leaves its pictures to the threads there are,
  // down to the calling thread alone; without a thread of its own the progress line
  // is drawn once, at the end.
  const auto start = [](std::vector<std::thread>& into, auto&& body) {
    try {
      into.emplace_back(std::forward<decltype(body)>(body));
      return true;
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(threads > 1 ? threads - 1 : 0);
  for (std::size_t t = 1; t < threads; ++t) {
    if (!start(pool, work)) break;
  }
  std::vector<std::thread> follower;
  const bool following = start(follower, [&] { reporter.follow(); });
  work();
  for (auto& thread : pool) thread.join();
  if (following) {
    follower.front().join();
  } else {
    reporter.follow();
  }
  return failed.load();
}

std::optional<std::uint64_t> mem_available_of(const std::string& meminfo) {
  std::istringstream lines(meminfo);
  std::string key;
  std::uint64_t kib = 0;
  std::string unit;
  while (lines >> key >> kib) {
    std::getline(lines, unit);
    if (key == "MemAvailable:") return kib * 1024;
  }
  return std::nullopt;
}

std::uint64_t available_memory() {
  std::ifstream file("/proc/meminfo");
  if (file) {
    std::stringstream text;
    text << file.rdbuf();
    if (auto bytes = mem_available_of(text.str())) return *bytes;
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  return 0;
}

std::optional<std::uint64_t> header_pixels(const Endpoint& input) {
  if (input.standard() || !input.given()) return std::nullopt;
  const int fd = ::open(input.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  // A named pipe or a device is not read ahead: its bytes would be gone.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // Enough for a JPEG's frame header after the usual metadata.
  std::vector<std::uint8_t> start(65536);
  std::size_t got = 0;
  while (got < start.size()) {
    const ssize_t n = ::read(fd, start.data() + got, start.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  start.resize(got);
  return pixels_of_start(start);
}

std::uint64_t picture_need(const Endpoint& input) {
  const std::uint64_t pixels = std::min(header_pixels(input).value_or(make_core::kMaxPixels), make_core::kMaxPixels);
  return kPeakFixedBytes + kPeakBytesPerPixel * pixels;
}

MemoryPlan memory_plan(std::function<Endpoint(std::size_t)> input_of, std::optional<std::uint64_t> available) {
  const std::uint64_t free = available ? *available : available_memory();
  if (free == 0) return {};
  // Each header is read when its job starts. An eighth of the memory is kept back
  // for the rest of the machine and the process's own.
  return MemoryPlan{[input_of = std::move(input_of)](std::size_t i) { return picture_need(input_of(i)); },
                    free - free / 8};
}

}  // namespace alz
