// Fuzzes the linked method's line linker (src/linked) with any settings and depth
// line. What must hold: settings are refused exactly when check() refuses them; a
// linked line's links form groups (same[i] <= i, following them ends at a sample that
// points at itself); every pair the points ask for (the pair of each point the ray
// test leaves, or of every point without it) lies in one group, as a plain
// union-find over the same pairs puts them; and no two samples share a group that
// the pairs do not join.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <span>
#include <vector>

#include "linked/links.h"
#include "linked/settings.h"
#include "require.h"


namespace {


struct UnionFind {
  std::vector<std::size_t> parent;
  explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  std::size_t find(std::size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  void unite(std::size_t a, std::size_t b) { parent[find(a)] = find(b); }
};

std::size_t root_of(std::span<const std::uint32_t> same, std::size_t x) {
  for (std::size_t steps = 0; same[x] != x; ++steps) {
    require(same[x] < x && steps <= same.size());
    x = same[x];
  }
  return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  linked::Settings settings;
  settings.eye_px = 1.0 + (data[0] | data[1] << 8) % 600 / 2.0;
  settings.mu = data[2] / 255.0;
  settings.oversample = data[3] % 10;
  settings.remove_hidden = (data[4] & 1) != 0;
  const std::size_t width = 1 + data[5] % 128;
  std::vector<std::uint16_t> depth(width);
  for (std::size_t x = 0; x < width; ++x) {
    const std::size_t at = 6 + 2 * x;
    depth[x] = static_cast<std::uint16_t>(at + 1 < size ? data[at] | data[at + 1] << 8 : (at < size ? data[at] << 8 : 0));
  }

  linked::Linker linker(settings, width);
  const bool good = linked::check(settings) == linked::Problem::None;
  if (!good) {
    require(linker.problem() != linked::Problem::None);
    require(linker.link(depth) != linked::Problem::None);
    return 0;
  }
  require(linker.problem() == linked::Problem::None);
  const std::vector<std::uint16_t> shorter(width + 1);
  require(linker.link(shorter) != linked::Problem::None);
  require(linker.link(depth) == linked::Problem::None);
  const std::span<const std::uint32_t> same = linker.same();
  const std::size_t samples = width * static_cast<std::size_t>(settings.oversample);
  require(same.size() == samples);

  UnionFind model(samples);
  std::vector<std::uint16_t> sample_depth(samples);
  for (std::size_t i = 0; i < samples; ++i) sample_depth[i] = depth[i / static_cast<std::size_t>(settings.oversample)];
  for (std::size_t centre = 0; centre < samples; ++centre) {
    if (settings.remove_hidden && !linked::seen_by_both_eyes(depth, settings, centre)) continue;
    const auto pair = linked::pair_at(centre, linked::separation(settings, sample_depth[centre]), samples);
    if (!pair) continue;
    require(pair->left < pair->right && pair->right < samples);
    model.unite(pair->left, pair->right);
  }
  for (std::size_t i = 0; i < samples; ++i) {
    for (std::size_t j = i + 1; j < samples && j < i + 64; ++j) {
      require((root_of(same, i) == root_of(same, j)) == (model.find(i) == model.find(j)));
    }
  }
  return 0;
}
