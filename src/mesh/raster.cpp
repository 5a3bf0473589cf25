// The view, the fit, the z-buffer and the greys.
#include "mesh/raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "mesh/error.h"

namespace mesh_depth {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kEmpty = -std::numeric_limits<float>::infinity();
/// Fixed-point steps a sample: corners are placed to 1/256 of a sample.
constexpr std::int64_t kSubsample = 256;
/// The most samples a z-buffer holds (a gigabyte of them).
constexpr double kMaxSamples = 1 << 28;

Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
    }
  }
  return m;
}

Vec3 apply(const Matrix& m, const Vec3& v) {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

double radians(double degrees) { return degrees * kPi / 180.0; }

/// Exact for multiples of 90 degrees, so that the named views keep their zeros.
void sin_cos(double degrees, double& s, double& c) {
  const double turns = degrees / 90.0;
  if (turns == std::round(turns)) {
    const auto quarter = ((static_cast<long long>(std::round(turns)) % 4) + 4) % 4;
    const double sines[] = {0, 1, 0, -1};
    s = sines[quarter];
    c = sines[(quarter + 1) % 4];
    return;
  }
  s = std::sin(radians(degrees));
  c = std::cos(radians(degrees));
}

Matrix about_x(double degrees) {
  double s, c;
  sin_cos(degrees, s, c);
  return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
Matrix about_y(double degrees) {
  double s, c;
  sin_cos(degrees, s, c);
  return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
Matrix about_z(double degrees) {
  double s, c;
  sin_cos(degrees, s, c);
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

/// How camera-frame points land in the frame: the sample positions of x and y,
/// and the value the z-buffer keeps (nearness, or 1 / distance in perspective).
struct Projection {
  bool perspective = false;
  double eye = 0;        // perspective: the eye's z in the camera frame
  double scale = 1;      // pixels a unit (orthographic) or a unit of x / distance
  double centre_x = 0, centre_y = 0;  // the fitted centre before scaling
  double frame_x = 0, frame_y = 0;    // the frame's centre in pixels

  Vec3 screen(const Vec3& p) const {
    if (!perspective) return {frame_x + scale * (p.x - centre_x), frame_y - scale * (p.y - centre_y), p.z};
    const double w = eye - p.z;  // distance along the line of sight, > 0
    return {frame_x + scale * (p.x / w - centre_x), frame_y - scale * (p.y / w - centre_y), 1.0 / w};
  }
  /// The nearness (camera z) of a z-buffer value.
  double nearness(double value) const { return perspective ? eye - 1.0 / value : value; }
};

struct Bounds {
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, z0 = x0;
  double x1 = -std::numeric_limits<double>::infinity(), y1 = x1, z1 = x1;
  void add(const Vec3& p) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), z0 = std::min(z0, p.z);
    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y), z1 = std::max(z1, p.z);
  }
};

void check(std::span<const Triangle> triangles, const ViewOptions& o) {
  if (triangles.empty()) throw Error("the model has no triangles");
  if (o.width < 1 || o.height < 1 || o.width > kMaxSide || o.height > kMaxSide) {
    throw Error("a frame side must be 1 to " + std::to_string(kMaxSide) + " pixels");
  }
  if (2ull * o.margin >= o.width || 2ull * o.margin >= o.height) throw Error("the margins leave no room in the frame");
  if (o.samples < 1 || o.samples > 16) throw Error("the samples a pixel must be 1 to 16 along each axis");
  if (static_cast<double>(o.width) * o.height * o.samples * o.samples > kMaxSamples) {
    throw Error("the frame is too large for " + std::to_string(o.samples) + " x " + std::to_string(o.samples) +
                " samples a pixel");
  }
  if (o.fov && !(*o.fov > 0 && *o.fov < 180)) throw Error("the field of view must be above 0 and below 180 degrees");
  if (!(o.far_level >= 0 && o.far_level <= 1)) throw Error("the far level must be 0 to 1");
  for (double a : {o.yaw, o.pitch, o.roll}) {
    if (!std::isfinite(a)) throw Error("an angle is not a number");
  }
  Bounds b;
  for (const auto& t : triangles) {
    for (const auto& p : t.corner) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        throw Error("the model has a coordinate that is not a finite number");
      }
      b.add(p);
    }
  }
  if (b.x1 - b.x0 <= 0 && b.y1 - b.y0 <= 0 && b.z1 - b.z0 <= 0) throw Error("the model has no extent: every corner is one point");
}

/// The model's bounding sphere: the centre of its box and the farthest corner from it.
void bounding_sphere(std::span<const Triangle> triangles, Vec3& centre, double& radius) {
  Bounds b;
  for (const auto& t : triangles) {
    for (const auto& p : t.corner) b.add(p);
  }
  centre = {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, (b.z0 + b.z1) / 2};
  radius = 0;
  for (const auto& t : triangles) {
    for (const auto& p : t.corner) {
      radius = std::max(radius, std::hypot(p.x - centre.x, p.y - centre.y, p.z - centre.z));
    }
  }
}

/// A fixed nearness range for every frame of a turntable; unset: the visible range.
struct Range {
  double nearest = 0, farthest = 0;
};

Depth draw(std::span<const Triangle> triangles, const ViewOptions& o, const Matrix& rotation, bool sphere_fit) {
  Vec3 centre;
  double radius = 0;
  bounding_sphere(triangles, centre, radius);
  // The model in the camera frame, its sphere's centre at the origin.
  std::vector<Triangle> camera(triangles.size());
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      const Vec3& p = triangles[i].corner[k];
      camera[i].corner[k] = apply(rotation, Vec3{p.x - centre.x, p.y - centre.y, p.z - centre.z});
    }
  }
  Projection projection;
  projection.frame_x = o.width / 2.0;
  projection.frame_y = o.height / 2.0;
  std::optional<Range> fixed;
  if (o.fov) {
    projection.perspective = true;
    // The eye as far as puts the whole sphere inside the field of view.
    projection.eye = radius / std::sin(radians(*o.fov) / 2);
  }
  // The extent to fit: the projected sphere for a turntable, else the projection of
  // the corners.
  double x0, x1, y0, y1;
  if (sphere_fit) {
    const double half = o.fov ? std::tan(radians(*o.fov) / 2) : radius;
    x0 = y0 = -half, x1 = y1 = half;
    fixed = Range{radius, -radius};
  } else {
    Bounds b;
    for (const auto& t : camera) {
      for (const auto& p : t.corner) {
        if (o.fov) {
          const double w = projection.eye - p.z;
          b.add({p.x / w, p.y / w, 0});
        } else {
          b.add(p);
        }
      }
    }
    x0 = b.x0, x1 = b.x1, y0 = b.y0, y1 = b.y1;
  }
  const double room_x = o.width - 2.0 * o.margin, room_y = o.height - 2.0 * o.margin;
  const double extent_x = x1 - x0, extent_y = y1 - y0;
  projection.scale = std::min(extent_x > 0 ? room_x / extent_x : std::numeric_limits<double>::infinity(),
                              extent_y > 0 ? room_y / extent_y : std::numeric_limits<double>::infinity());
  if (!std::isfinite(projection.scale)) {
    // Seen edge on: a line or a point in this view.
    throw Error("the model has no extent in this view: it is seen edge on");
  }
  projection.centre_x = (x0 + x1) / 2;
  projection.centre_y = (y0 + y1) / 2;

  std::vector<Triangle> screen(camera.size());
  for (std::size_t i = 0; i < camera.size(); ++i) {
    for (int k = 0; k < 3; ++k) screen[i].corner[k] = projection.screen(camera[i].corner[k]);
  }
  camera = {};
  const SampleBuffer buffer = rasterise(screen, o.width, o.height, o.samples);
  screen = {};

  // The nearness range the greys span.
  Range range;
  if (fixed) {
    range = *fixed;
  } else {
    range.nearest = -std::numeric_limits<double>::infinity();
    range.farthest = std::numeric_limits<double>::infinity();
    for (float v : buffer.value) {
      if (v == kEmpty) continue;
      const double n = projection.nearness(v);
      range.nearest = std::max(range.nearest, n);
      range.farthest = std::min(range.farthest, n);
    }
    if (range.nearest < range.farthest) throw Error("the model covers no pixel of the frame");
  }
  const double span = range.nearest - range.farthest;
  const unsigned s = o.samples;
  Depth out;
  out.width = o.width;
  out.height = o.height;
  out.values.assign(static_cast<std::size_t>(o.width) * o.height, 0);
  for (std::uint32_t y = 0; y < o.height; ++y) {
    for (std::uint32_t x = 0; x < o.width; ++x) {
      double sum = 0;
      for (unsigned j = 0; j < s; ++j) {
        const float* row = buffer.value.data() + (static_cast<std::size_t>(y) * s + j) * buffer.width + x * s;
        for (unsigned i = 0; i < s; ++i) {
          if (row[i] == kEmpty) continue;
          const double t = span > 0 ? std::clamp((projection.nearness(row[i]) - range.farthest) / span, 0.0, 1.0) : 1.0;
          sum += o.far_level + (1 - o.far_level) * t;
        }
      }
      out.values[static_cast<std::size_t>(y) * o.width + x] =
          static_cast<std::uint16_t>(std::lround(65535.0 * sum / (s * s)));
    }
  }
  return out;
}

/// Whether a sample exactly on an edge of direction (dx, dy) is the triangle's.
/// Of the two directions an edge shared by two triangles has, exactly one owns it.
bool owns_edge(std::int64_t dx, std::int64_t dy) { return dy > 0 || (dy == 0 && dx < 0); }

}  // namespace

Matrix view_rotation(View view, double yaw, double pitch, double roll) {
  Matrix base{};
  switch (view) {
    case View::front: base = about_y(0); break;
    case View::back: base = about_y(180); break;
    case View::right: base = about_y(-90); break;
    case View::left: base = about_y(90); break;
    case View::top: base = about_x(90); break;
    case View::bottom: base = about_x(-90); break;
  }
  return multiply(about_z(roll), multiply(about_x(-pitch), multiply(about_y(yaw), base)));
}

SampleBuffer rasterise(std::span<const Triangle> screen, std::uint32_t width, std::uint32_t height, unsigned samples,
                       bool count_hits) {
  SampleBuffer out;
  out.width = width * samples;
  out.height = height * samples;
  const std::size_t count = static_cast<std::size_t>(out.width) * out.height;
  out.value.assign(count, kEmpty);
  if (count_hits) out.hits.assign(count, 0);
  const double to_fixed = static_cast<double>(samples) * kSubsample;
  const double limit = 4.0 * kMaxSide * 16 * kSubsample;  // far outside any frame
  for (const auto& t : screen) {
    std::int64_t px[3], py[3];
    float pz[3];
    bool usable = true;
    for (int k = 0; k < 3; ++k) {
      const double fx = t.corner[k].x * to_fixed, fy = t.corner[k].y * to_fixed;
      if (!(std::abs(fx) < limit && std::abs(fy) < limit) || !std::isfinite(t.corner[k].z)) usable = false;
      px[k] = std::llround(fx);
      py[k] = std::llround(fy);
      pz[k] = static_cast<float>(t.corner[k].z);
    }
    if (!usable) continue;
    // Twice the signed area; corners put in the order that makes it positive.
    std::int64_t area = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
    if (area == 0) continue;
    if (area < 0) {
      std::swap(px[1], px[2]);
      std::swap(py[1], py[2]);
      std::swap(pz[1], pz[2]);
      area = -area;
    }
    // Sample (i, j) has its centre at fixed (i * 256 + 128, j * 256 + 128).
    const auto first = [](std::int64_t lo) {
      const std::int64_t v = lo - kSubsample / 2;
      return v <= 0 ? std::int64_t{0} : (v + kSubsample - 1) / kSubsample;
    };
    const auto last = [](std::int64_t hi, std::uint32_t size) {
      const std::int64_t v = hi - kSubsample / 2;
      return std::min<std::int64_t>(static_cast<std::int64_t>(size) - 1, v >= 0 ? v / kSubsample : -1);
    };
    const std::int64_t i0 = first(std::min({px[0], px[1], px[2]}));
    const std::int64_t i1 = last(std::max({px[0], px[1], px[2]}), out.width);
    const std::int64_t j0 = first(std::min({py[0], py[1], py[2]}));
    const std::int64_t j1 = last(std::max({py[0], py[1], py[2]}), out.height);
    if (i0 > i1 || j0 > j1) continue;
    // Edge k runs from corner k+1 to corner k+2, opposite corner k; its function is
    // positive inside. A sample on the edge is inside when the edge owns it.
    std::int64_t ex[3], ey[3], bias[3];
    for (int k = 0; k < 3; ++k) {
      const int a = (k + 1) % 3, b = (k + 2) % 3;
      ex[k] = px[b] - px[a];
      ey[k] = py[b] - py[a];
      bias[k] = owns_edge(ex[k], ey[k]) ? 0 : -1;
    }
    const double inv_area = 1.0 / static_cast<double>(area);
    for (std::int64_t j = j0; j <= j1; ++j) {
      const std::int64_t sy = j * kSubsample + kSubsample / 2;
      for (std::int64_t i = i0; i <= i1; ++i) {
        const std::int64_t sx = i * kSubsample + kSubsample / 2;
        std::int64_t e[3];
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
          const int a = (k + 1) % 3;
          e[k] = ex[k] * (sy - py[a]) - ey[k] * (sx - px[a]);
          if (e[k] + bias[k] < 0) {
            inside = false;
            break;
          }
        }
        if (!inside) continue;
        const std::size_t at = static_cast<std::size_t>(j) * out.width + static_cast<std::size_t>(i);
        if (count_hits) ++out.hits[at];
        const double z = (e[0] * static_cast<double>(pz[0]) + e[1] * static_cast<double>(pz[1]) +
                          e[2] * static_cast<double>(pz[2])) * inv_area;
        const auto zf = static_cast<float>(z);
        if (zf > out.value[at]) out.value[at] = zf;
      }
    }
  }
  return out;
}

Depth render_depth(std::span<const Triangle> triangles, const ViewOptions& options) {
  check(triangles, options);
  return draw(triangles, options, view_rotation(options.view, options.yaw, options.pitch, options.roll), false);
}

Depth render_turntable_frame(std::span<const Triangle> triangles, const ViewOptions& options, unsigned frames,
                             unsigned frame) {
  check(triangles, options);
  if (frames < 1 || frames > kMaxFrames) throw Error("a turntable has 1 to " + std::to_string(kMaxFrames) + " frames");
  if (frame >= frames) throw Error("the turntable has no frame " + std::to_string(frame));
  const double yaw = options.yaw + 360.0 * frame / frames;
  return draw(triangles, options, view_rotation(options.view, yaw, options.pitch, options.roll), true);
}

std::vector<Depth> render_turntable(std::span<const Triangle> triangles, const ViewOptions& options,
                                    unsigned frames) {
  std::vector<Depth> out;
  if (frames >= 1 && frames <= kMaxFrames) out.reserve(frames);
  for (unsigned k = 0; k < std::max(frames, 1u); ++k) out.push_back(render_turntable_frame(triangles, options, frames, k));
  return out;
}

}  // namespace mesh_depth
