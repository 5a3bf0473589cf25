#include "reveal/compare.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "reveal/picture.h"

namespace reveal {

namespace {

double share(std::int64_t part, std::int64_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

// Whether some pixel of [from, to) of a line has a true level within one of `level`:
// `at[l]` lists the pixels of true level l in order.
bool any_near(const std::vector<std::vector<std::size_t>>& at, std::uint16_t level, std::size_t from, std::size_t to) {
  const std::size_t lo = level == 0 ? 0 : level - 1;
  for (std::size_t l = lo; l <= std::size_t{level} + 1 && l < at.size(); ++l) {
    const auto first = std::lower_bound(at[l].begin(), at[l].end(), from);
    if (first != at[l].end() && *first < to) return true;
  }
  return false;
}

}  // namespace

Agreement compare(std::span<const std::uint16_t> recovered, std::span<const std::uint16_t> truth, int width,
                  int period) {
  if (recovered.size() != truth.size()) throw std::invalid_argument("recovered and true levels differ in size");
  if (width <= 0 || truth.size() % static_cast<std::size_t>(width) != 0) {
    throw std::invalid_argument("the width does not divide the levels into lines");
  }
  if (period < 1) throw std::invalid_argument("the period must be at least 1");

  std::int64_t exact = 0, near = 0, unknown = 0, away = 0, exact_away = 0, near_away = 0, echoes = 0;
  const auto w = static_cast<std::size_t>(width);
  const auto p = static_cast<std::size_t>(period);
  std::vector<std::vector<std::size_t>> at;  // per true level, the pixels of the line that have it
  std::vector<std::size_t> wrong;            // away pixels off by more than one level
  for (std::size_t start = 0; start < truth.size(); start += w) {
    wrong.clear();
    // Runs of one true level along the line: [run_start, run_end).
    std::size_t run_start = 0;
    while (run_start < w) {
      std::size_t run_end = run_start + 1;
      while (run_end < w && truth[start + run_end] == truth[start + run_start]) ++run_end;
      for (std::size_t x = run_start; x < run_end; ++x) {
        const std::uint16_t want = truth[start + x];
        const std::uint16_t got = recovered[start + x];
        const bool is_exact = got == want;
        const bool is_near = got != kUnknown && (got > want ? got - want : want - got) <= 1;
        exact += is_exact;
        near += is_near;
        unknown += got == kUnknown;
        const bool clear_left = run_start == 0 || x - run_start >= p;
        const bool clear_right = run_end == w || run_end - 1 - x >= p;
        if (clear_left && clear_right) {
          ++away;
          exact_away += is_exact;
          near_away += is_near;
          if (got != kUnknown && !is_near) wrong.push_back(x);
        }
      }
      run_start = run_end;
    }
    if (wrong.empty()) continue;
    for (auto& pixels : at) pixels.clear();
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint16_t level = truth[start + x];
      if (level >= at.size()) at.resize(std::size_t{level} + 1);
      at[level].push_back(x);
    }
    for (const std::size_t x : wrong) {
      const std::size_t from = x >= 2 * p ? x - 2 * p : 0;
      echoes += any_near(at, recovered[start + x], from, std::min(w, x + 2 * p + 1));
    }
  }
  Agreement a;
  a.pixels = static_cast<std::int64_t>(truth.size());
  a.exact = share(exact, a.pixels);
  a.within_one = share(near, a.pixels);
  a.unknown = share(unknown, a.pixels);
  a.away_pixels = away;
  a.exact_away = share(exact_away, away);
  a.within_one_away = share(near_away, away);
  a.echo_pixels = echoes;
  a.echo_away = share(echoes, away);
  return a;
}

}  // namespace reveal
