#include "reveal/reveal.h"

#include <algorithm>
#include <stdexcept>

#include "reveal/edges.h"
#include "reveal/line.h"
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

std::span<std::uint16_t> line_of(std::vector<std::uint16_t>& levels, int width, int y) {
  return std::span<std::uint16_t>(levels).subspan(static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                                                  static_cast<std::size_t>(width));
}

// One pass over the picture: every line decoded into its two extreme readings (with
// the lines around it in `hints`, when given, as hints); each edge that a line leaves
// open is then placed in the middle of what its neighbours leave of its range, and
// any other difference between the readings is split in the middle.
void decode_pass(const Picture& picture, LineDecoder& decoder, const std::vector<std::uint16_t>* hints,
                 std::vector<std::uint16_t>& reading) {
  const int w = picture.width;
  const int h = picture.height;
  std::vector<std::uint16_t> early(picture.pixels.size()), late(picture.pixels.size());
  std::vector<std::vector<Edge>> edges(static_cast<std::size_t>(h));
  std::vector<std::span<const std::uint16_t>> around;
  for (int y = 0; y < h; ++y) {
    around.clear();
    if (hints != nullptr) {
      for (int other = std::max(0, y - kHintReach); other <= std::min(h - 1, y + kHintReach); ++other) {
        if (other != y) {
          around.push_back(std::span<const std::uint16_t>(*hints).subspan(
              static_cast<std::size_t>(other) * static_cast<std::size_t>(w), static_cast<std::size_t>(w)));
        }
      }
    }
    decoder.decode(picture.row(y), around, line_of(early, w, y), line_of(late, w, y));
    edges[static_cast<std::size_t>(y)] = edges_of(line_of(early, w, y), line_of(late, w, y));
  }
  reading.resize(picture.pixels.size());
  std::vector<const std::vector<Edge>*> above, below;
  for (int y = 0; y < h; ++y) {
    const auto line = line_of(reading, w, y);
    split_difference(line_of(early, w, y), line_of(late, w, y), line);
    above.clear();
    below.clear();
    for (int d = 1; d <= kEdgeReach && y - d >= 0 && y + d < h; ++d) {
      above.push_back(&edges[static_cast<std::size_t>(y - d)]);
      below.push_back(&edges[static_cast<std::size_t>(y + d)]);
    }
    for (const Edge& edge : edges[static_cast<std::size_t>(y)]) {
      if (edge.lo == edge.hi) continue;
      const Edge placed = narrowed(edge, above, below);
      const int middle = (placed.lo + placed.hi) / 2;
      for (int x = edge.lo; x < edge.hi; ++x) line[static_cast<std::size_t>(x)] = x < middle ? edge.left : edge.right;
    }
  }
}

// Two passes, the second with the first one's reading as hints; then the pixels the
// lines do not bear out are set aside.
std::vector<std::uint16_t> decode_all(const Picture& picture, int period, int depth) {
  LineDecoder decoder(picture.width, period, depth);
  std::vector<std::uint16_t> first, shrink;
  decode_pass(picture, decoder, nullptr, first);
  decode_pass(picture, decoder, &first, shrink);
  for (int y = 0; y < picture.height; ++y) decoder.settle(picture.row(y), line_of(shrink, picture.width, y));
  return shrink;
}

// A quick look at a candidate period: evenly spaced lines decoded on their own.
struct Trial {
  PeriodGuess guess;
  double repeats = 0.0;                // share of their pixels that repeat
  std::vector<std::uint16_t> shrinks;  // their readings, decided pixels only
};

Trial try_period(const Picture& picture, const PeriodGuess& guess) {
  Trial trial{guess, 0.0, {}};
  const int w = picture.width;
  const int depth = guess.period - guess.shortest;
  LineDecoder decoder(w, guess.period, depth);
  std::vector<std::uint16_t> early(static_cast<std::size_t>(w)), late(static_cast<std::size_t>(w)),
      reading(static_cast<std::size_t>(w));
  const int lines = std::min(picture.height, kSampleLines);
  double total = 0.0;
  for (int i = 0; i < lines; ++i) {
    const int y = static_cast<int>((static_cast<long>(2 * i + 1) * picture.height) / (2 * lines));
    decoder.decode(picture.row(y), {}, early, late);
    split_difference(early, late, reading);
    total += decoder.repeat_share(picture.row(y), reading);
    decoder.settle(picture.row(y), reading);
    for (const std::uint16_t l : reading) {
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

Result reveal(const Picture& picture, const Options& options) {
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
  result.levels.assign(picture.pixels.size(), kUnknown);

  int period = options.period.value_or(0);
  int depth = options.depth.value_or(0);
  summary.period = period;
  summary.depth = depth;
  if (options.period && options.depth) {
    // Nothing repeats at the periods given: not a stereogram.
    if (!stands_out(autocorrelate(picture, period, kCheckBudget), period - depth, period)) return result;
  } else {
    const int longest = options.period ? *options.period : std::min(picture.width / 2, kLongestPeriod);
    auto candidates = period_candidates(autocorrelate(picture, longest), options.period);
    if (candidates.empty()) return result;  // nothing repeats: not a stereogram
    if (candidates.size() > kMostCandidates) candidates.resize(kMostCandidates);
    std::vector<Trial> trials;
    double best = 0.0;
    for (PeriodGuess guess : candidates) {
      guess.shortest = std::max({guess.shortest, guess.period - kDeepestSearch, 1});
      if (options.depth) guess.shortest = std::max(1, guess.period - *options.depth);
      trials.push_back(try_period(picture, guess));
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

  const std::vector<std::uint16_t> shrink = decode_all(picture, period, depth);
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(depth) + 1);
  std::int64_t decided = 0;
  for (std::size_t i = 0; i < shrink.size(); ++i) {
    const std::uint16_t l = shrink[i];
    if (l == kUnknown) continue;
    const auto level = static_cast<std::uint16_t>(options.inverted ? depth - l : l);
    result.levels[i] = level;
    seen[level] = 1;
    ++decided;
  }
  summary.levels_found = static_cast<int>(std::count(seen.begin(), seen.end(), 1));
  summary.decided_share = shrink.empty() ? 0.0 : static_cast<double>(decided) / static_cast<double>(shrink.size());
  summary.stereogram = summary.decided_share >= kStereogramShare;
  return result;
}

}  // namespace reveal
