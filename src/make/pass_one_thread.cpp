// The pass on the calling thread, whatever the count asked for: the page's build.
// Each line's depth values are copied out before the line takes its colours (which
// may be the same memory), and every line goes through the one line routine of
// 16-bit depth values, so that the page carries one build of the generator.
#include "make/pass.h"

#include <algorithm>
#include <vector>

namespace make_core {

namespace {

template <typename Value>
void pass(const engine::stereo::Settings& settings, const engine::stereo::PatternStore& store,
          engine::stereo::DepthPicture<Value> depth, std::span<engine::stereo::Colour> colours,
          engine::stereo::RandomSource& random) {
  if (!depth.consistent() || colours.size() != depth.values.size()) return;
  engine::stereo::LineGenerator generator(settings);
  std::vector<engine::stereo::Depth> row(depth.width);
  engine::stereo::for_each_line(static_cast<int>(depth.height), [&](int y) {
    const auto line = static_cast<std::size_t>(y);
    const auto values = depth.row(line);
    std::copy(values.begin(), values.end(), row.begin());
    generator.make_line(store, line, row, colours.subspan(line * depth.width, depth.width), random);
  });
}

}  // namespace

unsigned workers_for(std::size_t, unsigned) { return 1; }

void run_blocks(std::size_t blocks, unsigned, const std::function<void(std::size_t, unsigned)>& work) {
  for (std::size_t block = 0; block < blocks; ++block) work(block, 0);
}

void fill_random(engine::stereo::PatternStore& store, engine::stereo::RandomSource& random, std::uint16_t colours,
                 unsigned) {
  store.fill_random(random, colours);
}

void run_pass(const engine::stereo::Settings& settings, const engine::stereo::PatternStore& store,
              engine::stereo::DepthPicture<std::uint8_t> depth, std::span<engine::stereo::Colour> colours,
              engine::stereo::RandomSource& random, unsigned) {
  pass(settings, store, depth, colours, random);
}

void run_pass(const engine::stereo::Settings& settings, const engine::stereo::PatternStore& store,
              engine::stereo::DepthPicture<std::uint16_t> depth, std::span<engine::stereo::Colour> colours,
              engine::stereo::RandomSource& random, unsigned) {
  pass(settings, store, depth, colours, random);
}

}  // namespace make_core
