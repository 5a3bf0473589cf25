#include "mesh/raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "mesh/error.h"
#include "shapes.h"

namespace {

using namespace mesh_depth;
using mesh_test::box;
using mesh_test::cube;
using mesh_test::sphere;

double grey(const Depth& d, std::uint32_t x, std::uint32_t y) { return d.values[y * d.width + x] / 65535.0; }

/// The columns and rows with any grey: x0, x1 (exclusive), y0, y1.
struct Box {
  std::uint32_t x0, x1, y0, y1;
};
Box ink(const Depth& d) {
  Box b{d.width, 0, d.height, 0};
  for (std::uint32_t y = 0; y < d.height; ++y) {
    for (std::uint32_t x = 0; x < d.width; ++x) {
      if (d.values[y * d.width + x] == 0) continue;
      b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x + 1), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y + 1);
    }
  }
  return b;
}

TEST(Rasterise, AJitteredGridCoversEverySampleExactlyOnce) {
  // Quads of corners moved off the sample grid at random, reaching past the frame,
  // each split in two: shared edges must neither gap nor overlap.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> jitter(-0.15, 0.15);
  const int n = 12;
  const double step = 40.0 / (n - 2);
  std::vector<std::vector<Vec3>> corner(n + 1, std::vector<Vec3>(n + 1));
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const double jx = (i == 0 || i == n) ? 0 : jitter(random), jy = (j == 0 || j == n) ? 0 : jitter(random);
      corner[j][i] = {(i - 1 + jx) * step, (j - 1 + jy) * step, 1.0};
    }
  }
  // A corner exactly on a sample centre, and a horizontal edge along a row of them.
  const auto on_sample = [](double v) { return std::floor(v * 4) / 4 + 0.125; };
  corner[3][3] = {on_sample(corner[3][3].x), on_sample(corner[3][3].y), 1.0};
  corner[5][5].y = on_sample(corner[5][5].y);
  corner[5][4].y = corner[5][5].y;
  std::vector<Triangle> mesh;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const Vec3 a = corner[j][i], b = corner[j][i + 1], c = corner[j + 1][i + 1], d = corner[j + 1][i];
      if ((i + j) % 2 == 0) {
        mesh.push_back({{a, b, c}}), mesh.push_back({{a, c, d}});
      } else {
        mesh.push_back({{a, b, d}}), mesh.push_back({{b, c, d}});
      }
    }
  }
  for (const auto& t : mesh) {
    const auto& [a, b, c] = t.corner;
    ASSERT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0) << "a folded grid";
  }
  const SampleBuffer buffer = rasterise(mesh, 40, 30, 4, true);
  for (std::size_t i = 0; i < buffer.hits.size(); ++i) ASSERT_EQ(buffer.hits[i], 1u) << "sample " << i;
}

TEST(Rasterise, CoverageIsTheTrianglesAreaAndDepthIsInterpolated) {
  // A triangle whose value is x + 2y: its samples' count is its area, and each
  // sample holds the plane's value at its centre.
  const Triangle t{{Vec3{2.3, 1.7, 2.3 + 2 * 1.7}, Vec3{17.9, 4.1, 17.9 + 2 * 4.1}, Vec3{6.2, 13.6, 6.2 + 2 * 13.6}}};
  const unsigned s = 8;
  const SampleBuffer buffer = rasterise(std::span(&t, 1), 20, 16, s, true);
  std::size_t covered = 0;
  for (std::uint32_t j = 0; j < buffer.height; ++j) {
    for (std::uint32_t i = 0; i < buffer.width; ++i) {
      const float v = buffer.value[j * buffer.width + i];
      if (buffer.hits[j * buffer.width + i] == 0) {
        EXPECT_TRUE(std::isinf(v));
        continue;
      }
      ++covered;
      const double x = (i + 0.5) / s, y = (j + 0.5) / s;
      EXPECT_NEAR(v, x + 2 * y, 3e-3);  // corners placed to 1/256 of a sample
    }
  }
  const double area = 0.5 * std::abs((17.9 - 2.3) * (13.6 - 1.7) - (4.1 - 1.7) * (6.2 - 2.3));
  const double perimeter = std::hypot(15.6, 2.4) + std::hypot(11.7, 9.5) + std::hypot(3.9, 11.9);
  EXPECT_NEAR(static_cast<double>(covered) / (s * s), area, perimeter / s);
}

TEST(Rasterise, TheNearerTriangleWins) {
  const Triangle far{{Vec3{0, 0, 1}, Vec3{10, 0, 1}, Vec3{0, 10, 1}}};
  const Triangle near{{Vec3{0, 0, 5}, Vec3{10, 0, 5}, Vec3{0, 10, 5}}};
  for (const auto& order : {std::vector{far, near}, std::vector{near, far}}) {
    const SampleBuffer buffer = rasterise(order, 10, 10, 1);
    EXPECT_EQ(buffer.value[0], 5.0f);
  }
}

TEST(Views, EachViewTurnsItsSideTowardsTheCamera) {
  struct Case {
    View view;
    double yaw, pitch, roll;
    Vec3 facing;  // the model's direction that ends up towards the camera (+z)
    Vec3 up;      // the model's direction that ends up at the top of the picture (+y)
  };
  const Case cases[] = {
      {View::front, 0, 0, 0, {0, 0, 1}, {0, 1, 0}},   {View::back, 0, 0, 0, {0, 0, -1}, {0, 1, 0}},
      {View::right, 0, 0, 0, {1, 0, 0}, {0, 1, 0}},   {View::left, 0, 0, 0, {-1, 0, 0}, {0, 1, 0}},
      {View::top, 0, 0, 0, {0, 1, 0}, {0, 0, -1}},    {View::bottom, 0, 0, 0, {0, -1, 0}, {0, 0, 1}},
      // yaw 90: the front turns to the right, the left side comes to face us.
      {View::front, 90, 0, 0, {-1, 0, 0}, {0, 1, 0}},
      // pitch 90: the front tips up, the bottom comes to face us.
      {View::front, 0, 90, 0, {0, -1, 0}, {0, 0, 1}},
      // roll 90 anticlockwise: the model's right side points up.
      {View::front, 0, 0, 90, {0, 0, 1}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    const Matrix m = view_rotation(c.view, c.yaw, c.pitch, c.roll);
    const auto row = [&](int r, const Vec3& v) { return m[r][0] * v.x + m[r][1] * v.y + m[r][2] * v.z; };
    EXPECT_NEAR(row(2, c.facing), 1.0, 1e-12) << static_cast<int>(c.view) << ' ' << c.yaw << ' ' << c.pitch << ' ' << c.roll;
    EXPECT_NEAR(row(1, c.up), 1.0, 1e-12) << static_cast<int>(c.view) << ' ' << c.yaw << ' ' << c.pitch << ' ' << c.roll;
  }
}

TEST(RenderDepth, ACubeFromTheFrontFillsTheFramesHeightAsOneWhiteSquare) {
  const Depth d = render_depth(cube(), {});
  ASSERT_EQ(d.width, 1280u);
  ASSERT_EQ(d.height, 720u);
  // 720 less two margins of 32: a 656-pixel square, centred, on whole pixels.
  for (std::uint32_t y = 0; y < d.height; ++y) {
    for (std::uint32_t x = 0; x < d.width; ++x) {
      const bool inside = x >= 312 && x < 968 && y >= 32 && y < 688;
      ASSERT_EQ(d.values[y * d.width + x], inside ? 65535 : 0) << x << ", " << y;
    }
  }
}

TEST(RenderDepth, ASphereBeforeAPlaneHasItsAnalyticDepth) {
  const Depth d = render_depth(mesh_test::sphere_before_plane(), mesh_test::sphere_scene_options());
  int checked = 0;
  EXPECT_LT(mesh_test::sphere_scene_error(d, checked), 0.002);
  EXPECT_GT(checked, 7000);
}

TEST(RenderDepth, EdgesAreAntiAliasedByCoverage) {
  // A cube turned 45 degrees about the vertical: its silhouette's vertical edges
  // fall inside pixels, which get the share of their samples covered.
  ViewOptions o;
  o.width = 101, o.height = 60, o.margin = 5;
  o.yaw = 45;
  o.samples = 8;
  const Depth d = render_depth(cube(), o);
  // Height 50 for 2 units: the width is 2 sqrt 2 x 25 = 70.71, centred on 50.5.
  const Box b = ink(d);
  EXPECT_EQ(b.x0, 15u);
  EXPECT_EQ(b.x1, 86u);
  const std::uint32_t row = 30;
  // Pixel 15 is covered from the silhouette at 50.5 - 35.355 on, where the depth
  // rises from the far level.
  const double share = 16 - (50.5 - 35.355);
  EXPECT_NEAR(grey(d, 15, row), share * (0.1 + 0.9 * share / 2 / 35.355), 0.1 / 8 + 0.002);
  // The near edge in the middle is white, the faces fall off linearly to the far level.
  EXPECT_NEAR(grey(d, 50, row), 1.0, 0.02);
  for (std::uint32_t x = 20; x < 48; ++x) {
    const double t = 1 - std::abs(x + 0.5 - 50.5) / 35.355;
    EXPECT_NEAR(grey(d, x, row), 0.1 + 0.9 * t, 0.005) << x;
  }
}

TEST(RenderDepth, PerspectiveEnlargesWhatIsNearer) {
  // A 2 x 2 square at z = 0 and a 1 x 1 square at z = 1 in front of it. The
  // bounding sphere (centre z = 0.5, radius 1.5) at 60 degrees puts the eye 3 from
  // the centre: the back square 3.5 away, the front one 2.5.
  std::vector<Triangle> model;
  for (const auto& [h, z] : {std::pair{1.0, 0.0}, std::pair{0.5, 1.0}}) {
    for (const auto& t : box(h, h, 0)) {
      Triangle moved = t;
      for (auto& c : moved.corner) c.z = z;
      model.push_back(moved);
    }
  }
  ViewOptions o;
  o.width = o.height = 220;
  o.margin = 10;
  o.samples = 2;
  const auto front_width = [&](const Depth& d) {
    int n = 0;
    for (std::uint32_t x = 0; x < d.width; ++x) n += d.values[110 * d.width + x] == 65535;
    return n;
  };
  const Depth ortho = render_depth(model, o);
  EXPECT_EQ(front_width(ortho), 100);
  o.fov = 60;
  const Depth wide = render_depth(model, o);
  EXPECT_NEAR(front_width(wide), 200 * (0.5 / 2.5) / (1 / 3.5), 1.0);
  const Box b = ink(wide);
  EXPECT_EQ(b.x1 - b.x0, 200u);
  EXPECT_NEAR(grey(wide, 12, 110), 0.1, 1e-4);
}

TEST(RenderDepth, ViewsShowTheSideNamed) {
  // A cube with a small cube stuck on its front (+z).
  auto model = cube();
  for (const auto& t : cube(0.25, {0, 0, 1.25})) model.push_back(t);
  ViewOptions o;
  o.width = o.height = 100;
  o.margin = 0;
  // From the front the knob is the nearest, white, in the middle.
  EXPECT_EQ(grey(render_depth(model, o), 50, 50), 1.0);
  // From the top the knob is at the bottom of the picture.
  o.view = View::top;
  const Depth top = render_depth(model, o);
  const auto row_width = [&](std::uint32_t y) {
    int n = 0;
    for (std::uint32_t x = 0; x < 100; ++x) n += top.values[y * 100 + x] != 0;
    return n;
  };
  // 2.5 units tall at 40 pixels a unit: the cube 80 pixels wide above, the knob 20
  // below.
  EXPECT_EQ(row_width(20), 80);
  EXPECT_EQ(row_width(95), 20);
  // From behind it is hidden: the back face is one flat white square.
  o.view = View::back;
  const Depth back = render_depth(model, o);
  EXPECT_EQ(grey(back, 50, 50), 1.0);
  EXPECT_EQ(grey(back, 20, 50), 1.0);
}

TEST(Turntable, FramesShareOneScaleAndDepthRange) {
  // A bar four times as long as it is thick, turning: wide, then end on.
  ViewOptions o;
  o.width = o.height = 120;
  o.margin = 10;
  const auto bar = box(1, 0.25, 0.25);
  const auto frames = render_turntable(bar, o, 4);
  ASSERT_EQ(frames.size(), 4u);
  const double r = std::sqrt(1 + 2 * 0.0625);
  const double scale = 100 / (2 * r);
  const Box wide = ink(frames[0]), end_on = ink(frames[1]);
  // Up to a partly covered pixel at either end.
  EXPECT_NEAR(wide.x1 - wide.x0, 2 * scale, 2.0);
  EXPECT_NEAR(end_on.x1 - end_on.x0, 0.5 * scale, 2.0);
  // The face towards the camera is 0.25 (then 1) in front of the centre.
  EXPECT_NEAR(grey(frames[0], 60, 60), 0.1 + 0.9 * (0.25 + r) / (2 * r), 1e-4);
  EXPECT_NEAR(grey(frames[1], 60, 60), 0.1 + 0.9 * (1 + r) / (2 * r), 1e-4);
}

TEST(RenderDepth, RefusesBadModelsAndOptions) {
  const double nan = std::nan("");
  const Vec3 o{0, 0, 0};
  ViewOptions no_room;
  no_room.width = 60, no_room.margin = 30;
  ViewOptions bad_fov;
  bad_fov.fov = 180;
  struct Case {
    std::vector<Triangle> model;
    ViewOptions options;
    std::string reason;
  };
  const Case cases[] = {
      {{}, {}, "the model has no triangles"},
      {{{{Vec3{0, 0, 0}, Vec3{1, nan, 0}, Vec3{0, 1, 0}}}}, {}, "the model has a coordinate that is not a finite number"},
      {{{{Vec3{0, 0, 0}, Vec3{1, 0, INFINITY}, Vec3{0, 1, 0}}}}, {}, "the model has a coordinate that is not a finite number"},
      {{{{o, o, o}}}, {}, "the model has no extent: every corner is one point"},
      {{{{Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 0, 2}}}}, {}, "the model has no extent in this view: it is seen edge on"},
      {{{{Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{2, 0, 0}}}}, {}, "the model covers no pixel of the frame"},
      {cube(), no_room, "the margins leave no room in the frame"},
      {cube(), bad_fov, "the field of view must be above 0 and below 180 degrees"},
  };
  for (const auto& c : cases) {
    try {
      render_depth(c.model, c.options);
      ADD_FAILURE() << "no error, expected: " << c.reason;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.reason);
    }
  }
  EXPECT_THROW(render_turntable(cube(), {}, 0), Error);
}

}  // namespace
