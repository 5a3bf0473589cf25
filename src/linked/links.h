// Linking one line of depth. Every point of the line asks for two samples, one
// separation apart and centred on it, to show the same colour; the links are kept in
// same[], where same[i] <= i and following same[] from any sample ends at the leftmost
// sample of its group, which points at itself. No link is ever lost: a new one is
// merged into the groups already there, so every pair that was joined shares one group.
//
// Hidden surfaces are removed by the ray test: a point at sample x of depth z (as a
// fraction, 0 far and 1 near) is seen by both eyes unless, for some t >= 1 with
//     z_t = z + t * 2 (2 - mu z) / (mu E) < 1     (E: the eye separation in samples),
// the depth at x - t or at x + t is at least z_t. z_t is the depth at which the line
// of sight from the point to one eye passes over the sample t away on that eye's side,
// so a surface that reaches it stands in the way. A point hidden from either eye asks
// for no pair, and the samples it would have joined stay as the other points leave
// them; they may end up free. (The cheaper rule that keeps the shorter of two links
// meeting at one sample is not used: it only guesses at what the sight lines show.)
//
// Oversampling: a line of W depths is linked as W x oversample samples, every sample
// taking the depth of the output pixel it lies in (the depths are repeated, never
// interpolated, so an edge stays exactly where the picture has it). Separations and the
// ray test are counted in samples, so depth steps move links by fractions of a pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "linked/settings.h"

namespace linked {

/// Two samples that must show the same colour; left < right.
struct Pair {
  std::size_t left;
  std::size_t right;
  friend bool operator==(const Pair&, const Pair&) = default;
};

/// The pair of a point at sample `centre` of a line of `samples` samples whose depth
/// gives `separation`: left = centre - separation / 2 (rounded down), right = left +
/// separation, so an odd separation puts its extra sample on the right, on every line
/// alike. None when either end falls off the line or the separation is 0.
std::optional<Pair> pair_at(std::size_t centre, std::size_t separation, std::size_t samples);

/// The ray test above for the point at sample `centre` of the line of output-pixel
/// depths `depth`, oversampled as the settings say (sample i has depth[i / oversample]).
/// Settings must pass check(); a centre off the line is seen by neither eye.
bool seen_by_both_eyes(std::span<const std::uint16_t> depth, const Settings& settings, std::size_t centre);

/// Merges the pair into the links of same[] (every entry at most its own index), so
/// that afterwards the two ends share a group and every earlier group still holds
/// together. A pair with an end past same[] is ignored.
void join(std::span<std::uint32_t> same, Pair pair);

/// Links lines of one width, reusing its buffers from line to line.
class Linker {
 public:
  /// A linker for lines of `width` output pixels. A bad setting, or a line too long
  /// for 31-bit sample indices, leaves it refusing every line with problem().
  Linker(const Settings& settings, std::size_t width);

  Problem problem() const { return problem_; }
  std::size_t width() const { return width_; }
  /// Samples in a linked line: width x oversample.
  std::size_t samples() const { return same_.size(); }

  /// Links one line of `width` depths (0 far, 65535 near): every point from left to
  /// right asks for its pair, unless settings.remove_hidden and the ray test drops it.
  /// LineSize when the line has another length; then same() is left as it was.
  Problem link(std::span<const std::uint16_t> depth);

  /// The links of the last line linked (at first every sample free).
  std::span<const std::uint32_t> same() const { return same_; }

 private:
  Settings settings_;
  Problem problem_;
  std::size_t width_;
  std::vector<std::uint16_t> depth_;   // each sample's depth, when oversampled
  std::vector<std::uint32_t> same_;
  std::vector<std::uint32_t> queue_;   // the samples whose depth can still be a window's highest
};

}  // namespace linked
