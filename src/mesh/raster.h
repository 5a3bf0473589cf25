// Depth maps of triangles: the model turned to a view, fitted to the frame, and
// drawn into a z-buffer of N x N samples a pixel, whose nearer surfaces become
// lighter greys. Everything here works on values given by the caller.
//
// Model space is right-handed with y up; the front view looks at the model from
// +z. In the camera's frame x runs right, y up and z towards the viewer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mesh_depth {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

struct Triangle {
  std::array<Vec3, 3> corner;
};

/// A 16-bit depth raster: 65535 nearest, 0 the background.
struct Depth {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint16_t> values;  // width x height, rows top to bottom
};

/// Where the camera looks from: front is +z, back -z, right +x, left -x, top +y
/// (the model's front then at the bottom of the picture), bottom -y.
enum class View { front, back, left, right, top, bottom };

struct ViewOptions {
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  /// Pixels left free on every side of the model.
  std::uint32_t margin = 32;
  View view = View::front;
  /// Degrees, applied after the view in this order: yaw about the picture's
  /// vertical axis (positive turns the model's front to the right), pitch about its
  /// horizontal axis (positive tips the front up), roll about the line of sight
  /// (positive turns anticlockwise).
  double yaw = 0, pitch = 0, roll = 0;
  /// The vertical field of view in degrees, above 0 and below 180, for a
  /// perspective view; unset: orthographic.
  std::optional<double> fov;
  /// Samples a pixel along each axis (1 to 16): a pixel's grey is the mean of its
  /// samples, background ones counting 0, so edges do not jag.
  unsigned samples = 4;
  /// The grey, 0 to 1, of the farthest visible surface; the nearest is white.
  double far_level = 0.1;
};

/// The largest frame side.
inline constexpr std::uint32_t kMaxSide = 16384;

/// The rotation from model space to the camera's frame for a view and its angles,
/// as rows.
using Matrix = std::array<std::array<double, 3>, 3>;
Matrix view_rotation(View view, double yaw, double pitch, double roll);

/// The depth map of triangles. The model's projection is fitted to the frame less
/// its margins and centred; the depth range is that of the visible surfaces.
/// Throws Error for no triangles, coordinates that are not finite, a model without
/// extent, or bad options.
Depth render_depth(std::span<const Triangle> triangles, const ViewOptions& options);

/// `frames` depth maps of the model turning once about the picture's vertical axis,
/// frame k at yaw + 360 k / frames degrees. Every frame has the same scale and
/// depth range, those of the model's bounding sphere, so the model does not jump.
std::vector<Depth> render_turntable(std::span<const Triangle> triangles, const ViewOptions& options,
                                    unsigned frames);
/// Frame `frame` (0 to frames - 1) of that turntable alone.
Depth render_turntable_frame(std::span<const Triangle> triangles, const ViewOptions& options, unsigned frames,
                             unsigned frame);
/// The most frames a turntable has.
inline constexpr unsigned kMaxFrames = 3600;

/// The z-buffer alone, for tests: samples x samples per pixel of a width x height
/// frame, each the interpolated value of the nearest triangle covering its centre,
/// or none. Triangles come in pixel coordinates (x right, y down) with the value in
/// z, interpolated linearly across the screen; larger z is nearer. Corners are
/// placed to 1/256 of a sample and the coverage test is exact: a sample on an edge
/// shared by two triangles belongs to exactly one of them.
struct SampleBuffer {
  std::uint32_t width = 0;   // in samples
  std::uint32_t height = 0;  // in samples
  std::vector<float> value;  // -infinity where no triangle covers
  std::vector<std::uint32_t> hits;  // with count_hits: how many triangles cover each sample
};
SampleBuffer rasterise(std::span<const Triangle> screen, std::uint32_t width, std::uint32_t height, unsigned samples,
                       bool count_hits = false);

}  // namespace mesh_depth
