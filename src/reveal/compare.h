// How well recovered levels agree with the true ones, over the whole picture and over
// the pixels away from depth edges, where a stereogram holds its depth most clearly;
// and, as for any picture against its original, the peak signal-to-noise ratio and the
// structural similarity of the revealed depth against the true one.
//
// PSNR and SSIM read the levels as a grey picture whose full range is the depth (level
// 0 to the near plane's level), with undecided pixels at level 0, black, as the
// revealed grey picture shows them. PSNR is 10 log10(depth^2 / mean squared error) in
// dB, infinite when every pixel agrees. SSIM is the mean, over every place a Gaussian
// window of 11 x 11 pixels (sigma 1.5) fits inside the picture, of
//     (2 mx my + C1) (2 sxy + C2) / ((mx^2 + my^2 + C1) (sx^2 + sy^2 + C2))
// with the window's weighted means, variances and covariance, C1 = (0.01 depth)^2
// and C2 = (0.03 depth)^2 (Wang, Bovik, Sheikh and Simoncelli, 2004): 1 for identical
// maps. A picture narrower or lower than 11 pixels takes the window cut to its size
// (the Gaussian's middle, weights summing to 1).
#pragma once

#include <cstdint>
#include <span>

namespace reveal {

struct Agreement {
  std::int64_t pixels = 0;
  double exact = 0.0;       // share of pixels whose level is the true one
  double within_one = 0.0;  // share off by at most one level
  double unknown = 0.0;     // share left undecided (counted as wrong above)
  /// Pixels whose true level is the same for `period` pixels on either side along
  /// the line (the line's ends are no change), and the shares among them.
  std::int64_t away_pixels = 0;
  double exact_away = 0.0;
  double within_one_away = 0.0;
  /// Echoes: pixels away from edges whose level is wrong by more than one level and
  /// within one level of the true level of some pixel up to two periods away along the
  /// line; the ghost of a surface that is not at that place. Their count and their
  /// share of the away pixels.
  std::int64_t echo_pixels = 0;
  double echo_away = 0.0;
  /// The depth taken as the full range, at least 1; PSNR in dB (+infinity when every
  /// pixel agrees) and SSIM (at most 1) over the whole picture.
  int range = 0;
  double psnr = 0.0;
  double ssim = 0.0;
};

/// Compares `recovered` (kUnknown where undecided) with `truth`, both row-major with
/// `width` pixels a line, the true levels running from 0 to `depth` (below 1 counts
/// as 1 for PSNR and SSIM). Throws std::invalid_argument when the sizes differ, the
/// width does not divide them or the period is below 1.
Agreement compare(std::span<const std::uint16_t> recovered, std::span<const std::uint16_t> truth, int width,
                  int period, int depth);

/// compare() with the depth taken as the largest true level.
Agreement compare(std::span<const std::uint16_t> recovered, std::span<const std::uint16_t> truth, int width,
                  int period);

/// The window of the SSIM: its side in pixels.
inline constexpr int kSsimWindow = 11;

}  // namespace reveal
