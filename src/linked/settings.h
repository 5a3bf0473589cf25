// The viewing geometry of the linked method and the separation it gives each depth.
// Depth runs from 0 (the far plane) to 65535 (the near plane); distances along a line
// are counted in samples, `oversample` of them to an output pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace linked {

constexpr double kDefaultDpi = 100.0;
constexpr double kDefaultEyeInches = 2.5;
constexpr int kMaxOversample = 8;
constexpr double kMinEyePixels = 1.0;
constexpr double kMaxEyePixels = 100000.0;
constexpr std::uint16_t kNearest = 65535;  // the near plane; 0 is the far plane

struct Settings {
  double eye_px = kDefaultDpi * kDefaultEyeInches;  // eye separation in output pixels
  // Depth of field: how far the near plane stands in front of the far plane, as a
  // fraction of the distance from the eyes to the screen (the far plane lies as far
  // behind the screen as the eyes are in front of it). Strictly between 0 and 1.
  double mu = 1.0 / 3.0;
  int oversample = 1;          // samples per output pixel, 1 to kMaxOversample
  bool remove_hidden = true;   // drop the links of points that one eye cannot see
};

/// What is wrong with a request; None when it can be carried out.
enum class Problem {
  None,
  EyeSeparation,  // eye_px not a number from kMinEyePixels to kMaxEyePixels
  DepthOfField,   // mu not strictly between 0 and 1
  Oversample,     // oversample not from 1 to kMaxOversample
  LineSize,       // a buffer whose length does not fit the picture or the line
  BadLinks,       // a link that points right of its own sample
};

/// One English sentence for each problem.
std::string_view describe(Problem problem);

/// Checks the settings alone; buffers are checked where they are used.
Problem check(const Settings& settings);

/// The depth a cross-eyed picture links a point of depth `depth` at: its depth turned
/// front to back. Crossed eyes fuse a pair the other way round from parallel eyes, so
/// they see a wider separation nearer, where parallel eyes see it farther: a picture
/// whose pairs are those of the turned depth shows crossed eyes the near surfaces
/// near, and it is read as the plain picture of the turned depth (the eyes swapped).
constexpr std::uint16_t cross_eyed_depth(std::uint16_t depth) { return static_cast<std::uint16_t>(kNearest - depth); }

/// The eye separation in pixels for a printing or display resolution.
constexpr double eye_pixels(double dpi, double eye_inches) { return dpi * eye_inches; }

/// Depth as a fraction: 0 far, 1 near (a product, not a quotient: it is worked out
/// for every sample the ray test looks at).
constexpr double depth_fraction(std::uint16_t depth) { return depth * (1.0 / 65535.0); }

/// The distance in samples between the two pixels that show a point of this depth:
/// round((1 - mu z) E / (2 - mu z)) with E the eye separation in samples
/// (eye_px x oversample), halves rounded up. Settings must pass check().
inline std::size_t separation(const Settings& settings, std::uint16_t depth) {
  const double mz = settings.mu * depth_fraction(depth);
  const double eye = settings.eye_px * settings.oversample;
  // Positive and far below 2^52, so adding a half and truncating rounds half up.
  return static_cast<std::size_t>((1.0 - mz) * eye / (2.0 - mz) + 0.5);
}

}  // namespace linked
