#include "reveal/reveal.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "reveal/edges.h"
#include "reveal/line.h"
#include "reveal/lines.h"
#include "reveal/period.h"

namespace reveal {

namespace {

// Pixel pairs compared to check that a given period repeats at all.
constexpr std::int64_t kCheckBudget = 8'000'000;

// Distances looked at when the period is estimated: up to half the width, at most this.
constexpr int kLongestPeriod = 512;
// The depth searched when it is estimated: at most this many levels.
constexpr int kDeepestSearch = 96;
// At most this many candidate periods are tried, each on this many lines spread over
// the picture; among those whose lines repeat within kShareSlack of the best, the
// shortest period is taken (a multiple of the period repeats nearly as well).
constexpr std::size_t kMostCandidates = 6;
constexpr int kSampleLines = 32;
constexpr double kShareSlack = 0.005;

// The depth is estimated as the largest shrink that at least this share of the
// decided pixels show, so that a few stray decisions do not stretch it.
constexpr double kDepthShare = 0.001;

// A picture whose pixels are decided at least this often is a stereogram.
constexpr double kStereogramShare = 0.5;

// Lines within this distance of a line help to place its edges.
constexpr int kEdgeReach = 3;
// Lines within this distance of a line give it hints in the second pass.
constexpr int kHintReach = 2;

// Lines a block of work holds: a block of wide lines is some milliseconds of work,
// far more than taking it from the counter, and narrow pictures still split into
// many blocks.
constexpr int kLinesPerBlock = 4;

std::span<std::uint16_t> line_of(std::vector<std::uint16_t>& levels, int width, int y) {
  return std::span<std::uint16_t>(levels).subspan(static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                                                  static_cast<std::size_t>(width));
}

// A worker's own line decoder and buffers of one line, made on first use.
struct LineWork {
  std::optional<LineDecoder> decoder;
  std::vector<std::uint16_t> early, late;
  std::vector<std::span<const std::uint16_t>> around;
  std::vector<const std::vector<Edge>*> above, below;

  LineDecoder& decoder_for(int width, int period, int depth) {
    if (!decoder) {
      decoder.emplace(width, period, depth);
      early.resize(static_cast<std::size_t>(width));
      late.resize(static_cast<std::size_t>(width));
    }
    return *decoder;
  }
};

// One pass over the picture: every line decoded into its two extreme readings (with
// the lines around it in `hints`, when given, as hints), whose other differences are
// split in the middle; then each edge that a line leaves open is placed in the middle
// of what its neighbours leave of its range. A line's reading depends on `hints` and
// on the edges of its neighbours from the first half of the pass only, never on the
// readings of this pass.
void decode_pass(const Picture& picture, int period, int depth, const std::vector<std::uint16_t>* hints,
                 std::vector<std::uint16_t>& reading, std::vector<LineWork>& work, int threads) {
  const int w = picture.width;
  const int h = picture.height;
  std::vector<std::vector<Edge>> edges(static_cast<std::size_t>(h));
  reading.resize(picture.pixels.size());
  for_blocks(h, threads, kLinesPerBlock, [&](int worker, int begin, int end) {
    LineWork& own = work[static_cast<std::size_t>(worker)];
    LineDecoder& decoder = own.decoder_for(w, period, depth);
    for (int y = begin; y < end; ++y) {
      own.around.clear();
      if (hints != nullptr) {
        for (int other = std::max(0, y - kHintReach); other <= std::min(h - 1, y + kHintReach); ++other) {
          if (other != y) {
            own.around.push_back(std::span<const std::uint16_t>(*hints).subspan(
                static_cast<std::size_t>(other) * static_cast<std::size_t>(w), static_cast<std::size_t>(w)));
          }
        }
      }
      decoder.decode(picture.row(y), own.around, own.early, own.late);
      edges[static_cast<std::size_t>(y)] = edges_of(own.early, own.late);
      split_difference(own.early, own.late, line_of(reading, w, y));
    }
  });
  for_blocks(h, threads, kLinesPerBlock, [&](int worker, int begin, int end) {
    LineWork& own = work[static_cast<std::size_t>(worker)];
    for (int y = begin; y < end; ++y) {
      const auto line = line_of(reading, w, y);
      own.above.clear();
      own.below.clear();
      for (int d = 1; d <= kEdgeReach && y - d >= 0 && y + d < h; ++d) {
        own.above.push_back(&edges[static_cast<std::size_t>(y - d)]);
        own.below.push_back(&edges[static_cast<std::size_t>(y + d)]);
      }
      for (const Edge& edge : edges[static_cast<std::size_t>(y)]) {
        if (edge.lo == edge.hi) continue;
        const Edge placed = narrowed(edge, own.above, own.below);
        const int middle = (placed.lo + placed.hi) / 2;
        for (int x = edge.lo; x < edge.hi; ++x) line[static_cast<std::size_t>(x)] = x < middle ? edge.left : edge.right;
      }
    }
  });
}

// Two passes, the second with the first one's reading as hints; then the pixels the
// lines do not bear out are set aside.
std::vector<std::uint16_t> decode_all(const Picture& picture, int period, int depth, int threads) {
  std::vector<LineWork> work(static_cast<std::size_t>(workers_for(picture.height, threads, kLinesPerBlock)));
  std::vector<std::uint16_t> shrink;
  {
    std::vector<std::uint16_t> first;
    decode_pass(picture, period, depth, nullptr, first, work, threads);
    decode_pass(picture, period, depth, &first, shrink, work, threads);
  }
  for_blocks(picture.height, threads, kLinesPerBlock, [&](int worker, int begin, int end) {
    LineDecoder& decoder = work[static_cast<std::size_t>(worker)].decoder_for(picture.width, period, depth);
    for (int y = begin; y < end; ++y) decoder.settle(picture.row(y), line_of(shrink, picture.width, y));
  });
  return shrink;
}

// A quick look at a candidate period: evenly spaced lines decoded on their own.
struct Trial {
  PeriodGuess guess;
  double repeats = 0.0;                // share of their pixels that repeat
  std::vector<std::uint16_t> shrinks;  // their readings, decided pixels only
};

Trial try_period(const Picture& picture, const PeriodGuess& guess, int threads) {
  Trial trial{guess, 0.0, {}};
  const int w = picture.width;
  const int depth = guess.period - guess.shortest;
  const int lines = std::min(picture.height, kSampleLines);
  // Each sample line's reading and share, gathered in line order.
  std::vector<std::vector<std::uint16_t>> readings(static_cast<std::size_t>(lines));
  std::vector<double> shares(static_cast<std::size_t>(lines));
  std::vector<LineWork> work(static_cast<std::size_t>(workers_for(lines, threads, 1)));
  for_blocks(lines, threads, 1, [&](int worker, int begin, int end) {
    LineWork& own = work[static_cast<std::size_t>(worker)];
    LineDecoder& decoder = own.decoder_for(w, guess.period, depth);
    for (int i = begin; i < end; ++i) {
      const int y = static_cast<int>((static_cast<long>(2 * i + 1) * picture.height) / (2 * lines));
      std::vector<std::uint16_t>& reading = readings[static_cast<std::size_t>(i)];
      reading.resize(static_cast<std::size_t>(w));
      decoder.decode(picture.row(y), {}, own.early, own.late);
      split_difference(own.early, own.late, reading);
      shares[static_cast<std::size_t>(i)] = decoder.repeat_share(picture.row(y), reading);
      decoder.settle(picture.row(y), reading);
    }
  });
  double total = 0.0;
  for (int i = 0; i < lines; ++i) {
    total += shares[static_cast<std::size_t>(i)];
    for (const std::uint16_t l : readings[static_cast<std::size_t>(i)]) {
      if (l != kUnknown) trial.shrinks.push_back(l);
    }
  }
  trial.repeats = lines > 0 ? total / lines : 0.0;
  return trial;
}

// The largest shrink shown by at least kDepthShare of `shrinks`.
int spread_of(const std::vector<std::uint16_t>& shrinks, int search_depth) {
  std::vector<std::int64_t> count(static_cast<std::size_t>(search_depth) + 1);
  for (const std::uint16_t l : shrinks) ++count[l];
  const auto needed =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(kDepthShare * static_cast<double>(shrinks.size())));
  for (int l = search_depth; l > 0; --l) {
    if (count[static_cast<std::size_t>(l)] >= needed) return l;
  }
  return 0;
}

}  // namespace

Result reveal(const Picture& picture, const Options& options) { return reveal(picture, options, 1); }

Result reveal(const Picture& picture, const Options& options, int threads) {
  if (picture.width < 0 || picture.height < 0 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
    throw std::invalid_argument("the picture's size does not match its pixels");
  }
  if (options.period && *options.period < 2) throw std::invalid_argument("the period must be at least 2");
  if (options.depth && *options.depth < 0) throw std::invalid_argument("the depth must not be negative");
  if (options.period && options.depth && *options.depth >= *options.period) {
    throw std::invalid_argument("the depth must be below the period");
  }

  Result result;
  Summary& summary = result.summary;
  // Not a stereogram: every pixel undecided.
  const auto nothing = [&] {
    result.levels.assign(picture.pixels.size(), kUnknown);
    return std::move(result);
  };

  int period = options.period.value_or(0);
  int depth = options.depth.value_or(0);
  summary.period = period;
  summary.depth = depth;
  if (options.period && options.depth) {
    // Nothing repeats at the periods given: not a stereogram.
    if (!stands_out(autocorrelate(picture, period, kCheckBudget, threads), period - depth, period)) return nothing();
  } else {
    const int longest = options.period ? *options.period : std::min(picture.width / 2, kLongestPeriod);
    auto candidates = period_candidates(autocorrelate(picture, longest, kPairBudget, threads), options.period);
    if (candidates.empty()) return nothing();  // nothing repeats: not a stereogram
    if (candidates.size() > kMostCandidates) candidates.resize(kMostCandidates);
    std::vector<Trial> trials;
    double best = 0.0;
    for (PeriodGuess guess : candidates) {
      // When no shorter distance stands out on its own, an estimated depth is still
      // searched over the whole range: a shape that covers few of the pixels (a line
      // of text) shows its shrink in the sample lines, not in the picture's repeats.
      if (!options.depth && guess.shortest >= guess.period) guess.shortest = (guess.period + 2) / 3;
      guess.shortest = std::max({guess.shortest, guess.period - kDeepestSearch, 1});
      if (options.depth) guess.shortest = std::max(1, guess.period - *options.depth);
      trials.push_back(try_period(picture, guess, threads));
      best = std::max(best, trials.back().repeats);
    }
    const Trial* chosen = nullptr;
    for (const Trial& trial : trials) {
      if (trial.repeats + kShareSlack >= best && (chosen == nullptr || trial.guess.period < chosen->guess.period)) {
        chosen = &trial;
      }
    }
    period = chosen->guess.period;
    summary.period_estimated = !options.period;
    if (!options.depth) {
      depth = spread_of(chosen->shrinks, period - chosen->guess.shortest);
      summary.depth_estimated = true;
    } else {
      depth = std::min(depth, period - 1);
    }
  }
  summary.period = period;
  summary.depth = depth;

  // The reading becomes the levels in place.
  result.levels = decode_all(picture, period, depth, threads);
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(depth) + 1);
  std::int64_t decided = 0;
  for (std::uint16_t& l : result.levels) {
    if (l == kUnknown) continue;
    if (options.inverted) l = static_cast<std::uint16_t>(depth - l);
    seen[l] = 1;
    ++decided;
  }
  summary.levels_found = static_cast<int>(std::count(seen.begin(), seen.end(), 1));
  summary.decided_share =
      result.levels.empty() ? 0.0 : static_cast<double>(decided) / static_cast<double>(result.levels.size());
  summary.stereogram = summary.decided_share >= kStereogramShare;
  return result;
}

}  // namespace reveal
