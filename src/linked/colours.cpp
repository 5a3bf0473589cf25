/*
 * Picks each output pixel's colour out of its group of samples by plain copying, after checks that
 * leave the output untouched when they fail.
 */
#include "linked/colours.h"

namespace linked {

Problem reduce(std::span<const std::uint16_t> samples, int oversample, std::span<std::uint16_t> out) {
  if (oversample < 1 || oversample > kMaxOversample) return Problem::Oversample;
  const auto n = static_cast<std::size_t>(oversample);
  if (out.size() * n != samples.size()) return Problem::LineSize;
  const std::size_t shown = shown_sample(oversample);
  for (std::size_t p = 0; p < out.size(); ++p) out[p] = samples[p * n + shown];
  return Problem::None;
}

}  // namespace linked
