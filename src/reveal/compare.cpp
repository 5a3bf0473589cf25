/*
 * Scores a map of recovered depth levels against the true one. The shorter compare() finds the
 * largest true level and hands over to the longer one, which checks the sizes and then walks each
 * line as runs of one true level, tallying whole-number counts and picking out wrong pixels that
 * resemble a surface nearby. The counts become shares only at the end, followed by two
 * whole-picture passes for PSNR and SSIM; both rely on the checks already made and on a range of
 * at least 1.
 */
#include "reveal/compare.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "reveal/picture.h"

namespace reveal {

namespace {

// An empty whole gives 0 instead of a division by zero, as when no pixel lies clear of the depth
// edges.
double share(std::int64_t part, std::int64_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

// Whether some pixel of [from, to) of a line has a true level within one of `level`:
// `at[l]` lists the pixels of true level l in order.
bool any_near(const std::vector<std::vector<std::size_t>>& at, std::uint16_t level, std::size_t from, std::size_t to) {
  // Level 0 has no level below it, and the unsigned subtraction would wrap.
  const std::size_t lo = level == 0 ? 0 : level - 1;
  // The table may be shorter than the recovered level asks for; levels past its end have no pixels
  // and match nothing.
  for (std::size_t l = lo; l <= std::size_t{level} + 1 && l < at.size(); ++l) {
    // The lists ascend, so the first pixel at or after `from` decides: if it is not before `to`,
    // no later one is.
    const auto first = std::lower_bound(at[l].begin(), at[l].end(), from);
    if (first != at[l].end() && *first < to) return true;
  }
  return false;
}

// A level as a grey value: undecided is black.
double grey_of(std::uint16_t level) { return level == kUnknown ? 0.0 : static_cast<double>(level); }

double psnr_of(std::span<const std::uint16_t> recovered, std::span<const std::uint16_t> truth, int range) {
  double squares = 0.0;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const double d = grey_of(recovered[i]) - grey_of(truth[i]);
    squares += d * d;
  }
  // Also catches an empty picture, whose size of 0 would be the divisor below. An undecided pixel
  // over true level 0 adds no error, as both read as black.
  if (squares == 0.0) return std::numeric_limits<double>::infinity();
  const double mse = squares / static_cast<double>(truth.size());
  // With a range of 10 and a mean squared error of 1 this is 10 log10(100) = 20 dB.
  return 10.0 * std::log10(static_cast<double>(range) * static_cast<double>(range) / mse);
}

// The mean SSIM (see compare.h). Each line is first filtered along itself into a ring
// of the last `side` lines, five sums a place (x, y, x^2, y^2, xy); each place whose
// window has all its lines then sums them down: memory of a few lines.
double ssim_of(std::span<const std::uint16_t> recovered, std::span<const std::uint16_t> truth, std::size_t width,
               int range) {
  const std::size_t height = truth.size() / width;
  if (height == 0) return 1.0;
  const std::size_t side = std::min({static_cast<std::size_t>(kSsimWindow), width, height});
  std::vector<double> weight(side);
  constexpr double kSigma = 1.5;
  double total = 0.0;
  for (std::size_t i = 0; i < side; ++i) {
    // Distance from the window's middle: pixel 5 for a side of 11, but 1.5, between two pixels,
    // for a side of 4.
    const double d = static_cast<double>(i) - static_cast<double>(side - 1) / 2.0;
    weight[i] = std::exp(-d * d / (2.0 * kSigma * kSigma));
    total += weight[i];
  }
  // The weights must sum to 1, or the mean of squares less the square of the mean, used below,
  // would not be a variance.
  for (double& w : weight) w /= total;
  const double c1 = (0.01 * range) * (0.01 * range);
  const double c2 = (0.03 * range) * (0.03 * range);

  const std::size_t places = width - side + 1;  // window places along a line
  constexpr std::size_t kSums = 5;
  std::vector<double> ring(side * kSums * places);
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t y = 0; y < height; ++y) {
    double* row = ring.data() + (y % side) * kSums * places;
    const std::uint16_t* a = recovered.data() + y * width;
    const std::uint16_t* b = truth.data() + y * width;
    for (std::size_t x = 0; x < places; ++x) {
      double sa = 0.0, sb = 0.0, saa = 0.0, sbb = 0.0, sab = 0.0;
      for (std::size_t i = 0; i < side; ++i) {
        const double va = grey_of(a[x + i]), vb = grey_of(b[x + i]), w = weight[i];
        sa += w * va;
        sb += w * vb;
        saa += w * va * va;
        sbb += w * vb * vb;
        sab += w * va * vb;
      }
      row[x] = sa;
      row[places + x] = sb;
      row[2 * places + x] = saa;
      row[3 * places + x] = sbb;
      row[4 * places + x] = sab;
    }
    // Until `side` lines have been filtered no window is complete, and the ring still holds
    // unfilled slots.
    if (y + 1 < side) continue;
    const std::size_t top = y + 1 - side;
    for (std::size_t x = 0; x < places; ++x) {
      double m[kSums] = {};
      for (std::size_t j = 0; j < side; ++j) {
        const double* line = ring.data() + ((top + j) % side) * kSums * places;
        for (std::size_t q = 0; q < kSums; ++q) m[q] += weight[j] * line[q * places + x];
      }
      const double mx = m[0], my = m[1];
      const double vx = m[2] - mx * mx, vy = m[3] - my * my, cxy = m[4] - mx * my;
      sum += ((2.0 * mx * my + c1) * (2.0 * cxy + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2));
      ++count;
    }
  }
  return count == 0 ? 1.0 : sum / static_cast<double>(count);
}

}  // namespace

Agreement compare(std::span<const std::uint16_t> recovered, std::span<const std::uint16_t> truth, int width,
                  int period) {
  // Stays 0 when no true level is known; the call below then raises the range to 1.
  std::uint16_t deepest = 0;
  for (const std::uint16_t level : truth) {
    if (level != kUnknown) deepest = std::max(deepest, level);
  }
  return compare(recovered, truth, width, period, deepest);
}

Agreement compare(std::span<const std::uint16_t> recovered, std::span<const std::uint16_t> truth, int width,
                  int period, int depth) {
  if (recovered.size() != truth.size()) throw std::invalid_argument("recovered and true levels differ in size");
  // The width is tested for being positive first, so the remainder never divides by zero.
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
        // A line end counts as clear, a change of level only from `period` pixels on. With period
        // 3, a run [10, 20) inside the line has its away pixels at 13 to 16.
        const bool clear_left = run_start == 0 || x - run_start >= p;
        const bool clear_right = run_end == w || run_end - 1 - x >= p;
        if (clear_left && clear_right) {
          ++away;
          exact_away += is_exact;
          near_away += is_near;
          // Undecided pixels show no surface at all, so they cannot be echoes.
          if (got != kUnknown && !is_near) wrong.push_back(x);
        }
      }
      run_start = run_end;
    }
    if (wrong.empty()) continue;
    // Empties the lists but keeps their storage for the next line; pixels left from an earlier
    // line would give false matches and break the ascending order any_near() searches by.
    for (auto& pixels : at) pixels.clear();
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint16_t level = truth[start + x];
      if (level >= at.size()) at.resize(std::size_t{level} + 1);
      at[level].push_back(x);
    }
    for (const std::size_t x : wrong) {
      // Clamped because the unsigned difference would wrap. With period 3, pixel 10 looks at [4,
      // 17), six pixels either way. Its own true level lies in that window but cannot match, being
      // more than one level off.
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
  // A range of 0 would make both SSIM constants 0, and two all-black windows would then give 0 /
  // 0.
  a.range = std::max(depth, 1);
  a.psnr = psnr_of(recovered, truth, a.range);
  a.ssim = ssim_of(recovered, truth, w, a.range);
  return a;
}

}  // namespace reveal
