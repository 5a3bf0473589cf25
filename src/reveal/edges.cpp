#include "reveal/edges.h"

#include <algorithm>
#include <cstdlib>

namespace reveal {

namespace {

// An edge on a line d away is taken for the same edge when its range comes within
// kSlope x d + kSlack pixels of this one's: depth edges that lean further from the
// vertical than kSlope pixels a line are left alone.
constexpr int kSlope = 3;
constexpr int kSlack = 4;
// Leans are tried in steps of 1 / kLeanSteps pixel a line.
constexpr int kLeanSteps = 4;

// a / b rounded to the nearest whole number, halves away from zero; b > 0.
int rounded_quotient(int a, int b) { return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b)); }

// The edge of `edges` with the same pair of levels that lies nearest to `edge`,
// within `reach` pixels of its range; nullptr when there is none.
const Edge* partner(const Edge& edge, const std::vector<Edge>& edges, int reach) {
  const Edge* best = nullptr;
  int best_distance = 0;
  for (const Edge& other : edges) {
    if (other.left != edge.left || other.right != edge.right) continue;
    if (other.hi < edge.lo - reach || other.lo > edge.hi + reach) continue;
    const int distance = std::abs((other.lo + other.hi) - (edge.lo + edge.hi));
    if (best == nullptr || distance < best_distance) {
      best = &other;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

std::vector<Edge> edges_of(std::span<const std::uint16_t> early, std::span<const std::uint16_t> late) {
  std::vector<Edge> edges;
  const int w = static_cast<int>(early.size());
  const auto e = [&](int x) { return early[static_cast<std::size_t>(x)]; };
  const auto l = [&](int x) { return late[static_cast<std::size_t>(x)]; };
  for (int x = 1; x < w; ++x) {
    if (e(x) == e(x - 1) || l(x - 1) != e(x - 1)) continue;
    const std::uint16_t from = e(x - 1), to = e(x);
    int z = x;
    while (z < w && e(z) == to && l(z) == from) ++z;
    if (z < w && e(z) == to && l(z) == to) edges.push_back(Edge{x, z, from, to});
  }
  return edges;
}

Edge narrowed(const Edge& edge, std::span<const std::vector<Edge>* const> above,
              std::span<const std::vector<Edge>* const> below) {
  // The edge's place on the lines d away, for d = -reach..reach, as ranges.
  struct Seen {
    int d;
    int lo;
    int hi;
  };
  std::vector<Seen> seen;
  for (std::size_t i = 0; i < above.size(); ++i) {
    const int d = static_cast<int>(i) + 1;
    if (const Edge* up = partner(edge, *above[i], kSlope * d + kSlack)) seen.push_back({-d, up->lo, up->hi});
  }
  for (std::size_t i = 0; i < below.size(); ++i) {
    const int d = static_cast<int>(i) + 1;
    if (const Edge* down = partner(edge, *below[i], kSlope * d + kSlack)) seen.push_back({d, down->lo, down->hi});
  }
  // A straight edge through (place, this line) leaning by `lean` / kLeanSteps pixels a
  // line meets as many of those ranges as possible.
  int best_hits = -1, best_lean = 0, best_lo = edge.lo, best_hi = edge.lo;
  for (int lean = -kSlope * kLeanSteps; lean <= kSlope * kLeanSteps; ++lean) {
    int run_hits = -1, run_lo = 0;
    for (int place = edge.lo; place <= edge.hi + 1; ++place) {
      int hits = -1;  // past the range: ends the last run
      if (place <= edge.hi) {
        hits = 0;
        for (const Seen& s : seen) {
          const int at = place + rounded_quotient(lean * s.d, kLeanSteps);
          hits += at >= s.lo && at <= s.hi;
        }
      }
      if (hits != run_hits) {
        // The run of places with run_hits ends at place - 1.
        const bool better = run_hits > best_hits || (run_hits == best_hits && std::abs(lean) < std::abs(best_lean));
        if (run_hits >= 0 && better) {
          best_hits = run_hits;
          best_lean = lean;
          best_lo = run_lo;
          best_hi = place - 1;
        }
        run_hits = hits;
        run_lo = place;
      }
    }
  }
  Edge result = edge;
  result.lo = best_lo;
  result.hi = best_hi;
  return result;
}

}  // namespace reveal
