/*
 * Builds test solids as flat triangle lists, measures a drawing of one scene against its exact
 * depth, and writes triangle lists out as OBJ, STL, PLY and GLB data. The solids wind their
 * corners counter-clockwise seen from outside. The writers share no vertices between triangles:
 * triangle i owns vertices 3i to 3i + 2, so the formats with indices compute them without a
 * lookup. The binary writers send multi-byte numbers through put_u32 and put_f32, which fix the
 * byte order.
 */
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>

namespace mesh_test {

using mesh_depth::Triangle;
using mesh_depth::Vec3;

std::vector<Triangle> box(double a, double b, double c) {
  const Vec3 p[8] = {{-a, -b, -c}, {a, -b, -c}, {a, b, -c}, {-a, b, -c},
                     {-a, -b, c},  {a, -b, c},  {a, b, c},  {-a, b, c}};
  // Each face's corners counter-clockwise seen from outside.
  const int faces[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
  std::vector<Triangle> out;
  for (const auto& f : faces) {
    // Both halves start at f[0] and meet along the diagonal to f[2], which keeps the face's
    // winding in each.
    out.push_back({{p[f[0]], p[f[1]], p[f[2]]}});
    out.push_back({{p[f[0]], p[f[2]], p[f[3]]}});
  }
  return out;
}

std::vector<Triangle> cube(double h, Vec3 shift) {
  auto out = box(h, h, h);
  for (auto& t : out) {
    for (auto& c : t.corner) c = {c.x + shift.x, c.y + shift.y, c.z + shift.z};
  }
  return out;
}

std::vector<Triangle> tetrahedron() {
  const Vec3 a{1, 1, 1}, b{1, -1, -1}, c{-1, 1, -1}, d{-1, -1, 1};
  // Neighbouring faces run their common edge in opposite directions, a to b in the first and b to
  // a in the second. For a, b, c the cross product is (4, 4, -4), pointing away from d and so
  // outward.
  return {{{a, b, c}}, {{a, d, b}}, {{a, c, d}}, {{b, d, c}}};
}

// Walks the rings from the pole at y = r down to y = -r, splitting each quad along its a-c
// diagonal. The total is 2 * segments * (rings - 1) triangles: 16128 for 128 segments and 64
// rings.
std::vector<Triangle> sphere(double r, int segments, int rings) {
  const double pi = std::numbers::pi;
  const auto at = [&](int ring, int segment) {
    const double theta = pi * ring / rings;  // from the north pole
    const double phi = 2 * pi * segment / segments;
    return Vec3{r * std::sin(theta) * std::cos(phi), r * std::cos(theta), r * std::sin(theta) * std::sin(phi)};
  };
  std::vector<Triangle> out;
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      const Vec3 a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
      // In the first ring a and b are both the north pole, in the last c and d are both the south
      // pole. The triangle holding such a pair has no area and is left out.
      if (i != 0) out.push_back({{a, b, c}});
      if (i != rings - 1) out.push_back({{a, c, d}});
    }
  }
  return out;
}

std::vector<Triangle> sphere_before_plane() {
  // Ring 32 and segment 32 put a corner at (0, 0, 1), so the mesh reaches the near end of the
  // depth range that sphere_scene_error assumes.
  auto model = sphere(1, 128, 64);
  const Vec3 a{-2, -2, -1}, b{2, -2, -1}, c{2, 2, -1}, d{-2, 2, -1};
  model.push_back({{a, b, c}});
  model.push_back({{a, c, d}});
  return model;
}

mesh_depth::ViewOptions sphere_scene_options() {
  mesh_depth::ViewOptions o;
  // Two margins of 10 leave 240 pixels for the square's 4 units. sphere_scene_error has the
  // resulting scale and the centre 130 written into it, so the two must change together.
  o.width = o.height = 260;
  o.margin = 10;
  o.far_level = 0.2;
  return o;
}

double sphere_scene_error(const mesh_depth::Depth& d, int& checked) {
  const double scale = 240.0 / 4;
  double worst = 0;
  checked = 0;
  for (std::uint32_t y = 0; y < d.height; ++y) {
    for (std::uint32_t x = 0; x < d.width; ++x) {
      // Takes pixel centres to model units, flipping y because rows run downward: pixel (190, 130)
      // gives mx of about 1.008 and my of about -0.008.
      const double mx = (x + 0.5 - 130) / scale, my = (130 - (y + 0.5)) / scale;
      const double rr = mx * mx + my * my;
      const double grey = d.values[y * d.width + x] / 65535.0;
      // Pixels between radius 0.8 and 1.05 are compared with neither formula: depth falls steeply
      // towards the outline, where a small sideways offset makes a large difference.
      if (rr < 0.8 * 0.8) {
        // Maps z from [-1, 1] onto [0.2, 1]: the centre, z = 1, gives 1, and radius 0.8, where z =
        // 0.6, gives 0.84.
        worst = std::max(worst, std::abs(grey - (0.2 + 0.8 * (std::sqrt(1 - rr) + 1) / 2)));
        ++checked;
      } else if (rr > 1.05 * 1.05 && std::abs(mx) < 1.95 && std::abs(my) < 1.95) {
        // The limit of 1.95 stays 3 pixels inside the square's edge at 2.
        worst = std::max(worst, std::abs(grey - 0.2));
      }
    }
  }
  return worst;
}

std::string to_obj(const std::vector<Triangle>& triangles) {
  std::ostringstream out;
  // Seventeen significant digits are enough for a double to be read back unchanged.
  out.precision(17);
  out << "# a test model\no model\n";
  for (const auto& t : triangles) {
    for (const auto& c : t.corner) out << "v " << c.x << ' ' << c.y << ' ' << c.z << '\n';
  }
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    // OBJ counts vertices from 1, so the second triangle is written as "f 4 5 6".
    out << "f " << 3 * i + 1 << ' ' << 3 * i + 2 << ' ' << 3 * i + 3 << '\n';
  }
  return out.str();
}

std::string to_stl_ascii(const std::vector<Triangle>& triangles) {
  std::ostringstream out;
  out.precision(17);
  out << "solid model\n";
  for (const auto& t : triangles) {
    out << "facet normal 0 0 0\nouter loop\n";
    for (const auto& c : t.corner) out << "vertex " << c.x << ' ' << c.y << ' ' << c.z << '\n';
    out << "endloop\nendfacet\n";
  }
  out << "endsolid model\n";
  return out.str();
}

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Low byte first on any machine: 0x46546C67 goes out as 67 6C 54 46.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_f32(std::vector<std::uint8_t>& out, double v) {
  const auto f = static_cast<float>(v);
  std::uint32_t bits;
  // Copying the bytes reads the float's bits without breaking the aliasing rules; 1.0 becomes
  // 0x3F800000.
  std::memcpy(&bits, &f, 4);
  put_u32(out, bits);
}

}  // namespace

std::vector<std::uint8_t> to_stl_binary(const std::vector<Triangle>& triangles) {
  // A header that does not start with "solid", as binary files should.
  std::vector<std::uint8_t> out(80, ' ');
  // Copies the 17 characters without their terminator; the rest stays spaces and the header
  // exactly 80 bytes.
  std::memcpy(out.data(), "binary test model", 17);
  put_u32(out, static_cast<std::uint32_t>(triangles.size()));
  for (const auto& t : triangles) {
    // A record takes 50 bytes: 12 for a zero normal, 36 for the corners and 2 closing zeros.
    // Twelve triangles therefore make 84 + 600 = 684 bytes.
    for (int i = 0; i < 3; ++i) put_f32(out, 0);
    for (const auto& c : t.corner) put_f32(out, c.x), put_f32(out, c.y), put_f32(out, c.z);
    out.push_back(0), out.push_back(0);
  }
  return out;
}

namespace {

std::string ply_header(const std::vector<Triangle>& triangles, const char* format) {
  std::ostringstream out;
  // Both PLY writers must keep to the layout declared here: all vertices first, three floats each,
  // then the faces, each a one-byte count and 32-bit indices.
  out << "ply\nformat " << format << " 1.0\nelement vertex " << 3 * triangles.size()
      << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << triangles.size()
      << "\nproperty list uchar int vertex_indices\nend_header\n";
  return out.str();
}

}  // namespace

std::string to_ply_ascii(const std::vector<Triangle>& triangles) {
  std::ostringstream out;
  // Nine significant digits preserve a float, the type that the header declares.
  out.precision(9);
  out << ply_header(triangles, "ascii");
  for (const auto& t : triangles) {
    for (const auto& c : t.corner) out << c.x << ' ' << c.y << ' ' << c.z << '\n';
  }
  for (std::size_t i = 0; i < triangles.size(); ++i) out << "3 " << 3 * i << ' ' << 3 * i + 1 << ' ' << 3 * i + 2 << '\n';
  return out.str();
}

std::vector<std::uint8_t> to_ply_binary(const std::vector<Triangle>& triangles) {
  std::vector<std::uint8_t> out = bytes_of(ply_header(triangles, "binary_little_endian"));
  for (const auto& t : triangles) {
    for (const auto& c : t.corner) put_f32(out, c.x), put_f32(out, c.y), put_f32(out, c.z);
  }
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    // Each face takes 13 bytes, the count 3 and three indices counted from 0.
    out.push_back(3);
    for (int k = 0; k < 3; ++k) put_u32(out, static_cast<std::uint32_t>(3 * i + k));
  }
  return out;
}

std::vector<std::uint8_t> to_glb(const std::vector<Triangle>& triangles, Vec3 translation) {
  std::vector<std::uint8_t> data;
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (const auto& t : triangles) {
    for (const auto& c : t.corner) {
      const double v[3] = {c.x, c.y, c.z};
      for (int i = 0; i < 3; ++i) {
        put_f32(data, v[i]);
        // Bounds are taken from the values rounded to float, as stored in the buffer; those of the
        // unrounded doubles could miss the stored extremes slightly.
        lo[i] = std::min(lo[i], static_cast<double>(static_cast<float>(v[i])));
        hi[i] = std::max(hi[i], static_cast<double>(static_cast<float>(v[i])));
      }
    }
  }
  std::ostringstream json;
  json.precision(9);
  // The translation goes only into the node, so positions and their bounds stay unshifted.
  json << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
       << R"("nodes":[{"mesh":0,"translation":[)" << translation.x << ',' << translation.y << ',' << translation.z
       << R"(]}],"meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":4}]}],)"
       << R"("buffers":[{"byteLength":)" << data.size() << R"(}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)"
       << data.size() << R"(}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" << 3 * triangles.size()
       << R"(,"type":"VEC3","min":[)" << lo[0] << ',' << lo[1] << ',' << lo[2] << R"(],"max":[)" << hi[0] << ','
       << hi[1] << ',' << hi[2] << "]}]}";
  // GLB chunks must have lengths divisible by 4. Spaces keep the JSON valid, and the sizes below
  // are read only after this padding.
  std::string text = json.str();
  while (text.size() % 4 != 0) text += ' ';
  while (data.size() % 4 != 0) data.push_back(0);
  std::vector<std::uint8_t> out;
  put_u32(out, 0x46546C67);  // "glTF"
  put_u32(out, 2);
  // The whole file: a 12-byte header, then an 8-byte chunk header before each of the two padded
  // chunks.
  put_u32(out, static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + data.size()));
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  put_u32(out, 0x4E4F534A);  // "JSON"
  out.insert(out.end(), text.begin(), text.end());
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  put_u32(out, 0x004E4942);  // "BIN"
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace mesh_test
