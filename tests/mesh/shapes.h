// Test models: triangles of simple solids, and the same written as model files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/raster.h"

namespace mesh_test {

/// The cube [-h, h]^3 plus a shift, twelve triangles.
std::vector<mesh_depth::Triangle> cube(double h = 1, mesh_depth::Vec3 shift = {});
/// A box [-a, a] x [-b, b] x [-c, c].
std::vector<mesh_depth::Triangle> box(double a, double b, double c);
/// The regular tetrahedron with corners (1,1,1), (1,-1,-1), (-1,1,-1), (-1,-1,1).
std::vector<mesh_depth::Triangle> tetrahedron();
/// A sphere of radius r about the origin, `rings` rings of `segments` quads (the
/// poles and the points on the axes among its corners when segments is a multiple
/// of 4 and rings is even).
std::vector<mesh_depth::Triangle> sphere(double r, int segments, int rings);

/// The unit sphere in front of the square [-2, 2]^2 at z = -1, and the options that
/// draw it 260 pixels square with margins of 10 (60 pixels a unit, the frame's centre
/// at the origin) and the far level 0.2. The square is the fit and the far end of
/// the depth range, the sphere's pole at z = 1 its near end.
std::vector<mesh_depth::Triangle> sphere_before_plane();
mesh_depth::ViewOptions sphere_scene_options();
/// The largest difference of a drawing of that scene from its analytic depth: over
/// the sphere within 0.8 of its centre, 0.2 + 0.8 (sqrt(1 - x^2 - y^2) + 1) / 2; over
/// the plane clear of the sphere, 0.2. `checked` counts the sphere's pixels.
double sphere_scene_error(const mesh_depth::Depth& depth, int& checked);

/// The triangles as an OBJ file, an ASCII or binary STL file, an ASCII or binary PLY
/// file.
std::string to_obj(const std::vector<mesh_depth::Triangle>& triangles);
std::string to_stl_ascii(const std::vector<mesh_depth::Triangle>& triangles);
std::vector<std::uint8_t> to_stl_binary(const std::vector<mesh_depth::Triangle>& triangles);
std::string to_ply_ascii(const std::vector<mesh_depth::Triangle>& triangles);
std::vector<std::uint8_t> to_ply_binary(const std::vector<mesh_depth::Triangle>& triangles);

/// The triangles as a binary glTF 2.0 file (GLB): one mesh of unindexed
/// triangles, placed by a node moved by `translation`.
std::vector<std::uint8_t> to_glb(const std::vector<mesh_depth::Triangle>& triangles, mesh_depth::Vec3 translation);

std::vector<std::uint8_t> bytes_of(const std::string& text);

}  // namespace mesh_test
