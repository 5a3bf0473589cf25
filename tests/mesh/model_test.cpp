/*
 * Writes small known models in several file formats, reads them back with read_model and compares
 * the triangles with the originals. Since a reader may reorder triangles, models are compared by
 * their sorted corners and their triangle count. Further tests cover a node transform, the
 * splitting of polygons, a scene read from a file and then drawn, and the start of the message for
 * input that is refused.
 */
#include "mesh/model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mesh/error.h"
#include "shapes.h"

namespace {

using namespace mesh_depth;
using namespace mesh_test;

/// The corners of triangles, sorted, to compare models whatever order a reader
/// gives them in.
std::vector<std::array<double, 3>> corners(const std::vector<Triangle>& triangles) {
  std::vector<std::array<double, 3>> out;
  for (const auto& t : triangles) {
    // Flattening the triangles loses which corners belong together, so callers compare the number
    // of triangles as well.
    for (const auto& c : t.corner) out.push_back({c.x, c.y, c.z});
  }
  // Arrays compare by x, then y, then z, which gives equal sets of corners the same order.
  std::sort(out.begin(), out.end());
  return out;
}

// One encoded model; the extension is the hint passed to read_model, and an empty one means that
// no file name is known.
struct File {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::string extension;
};

// Encodes one model in each format. The rows with an empty extension make the reader recognise the
// format from the bytes alone.
std::vector<File> files_of(const std::vector<Triangle>& model) {
  return {
      {"OBJ", bytes_of(to_obj(model)), "obj"},
      {"OBJ, no name", bytes_of(to_obj(model)), ""},
      {"ASCII STL", bytes_of(to_stl_ascii(model)), "stl"},
      {"ASCII STL, no name", bytes_of(to_stl_ascii(model)), ""},
      {"binary STL", to_stl_binary(model), "stl"},
      {"binary STL, no name", to_stl_binary(model), ""},
      {"ASCII PLY", bytes_of(to_ply_ascii(model)), ""},
      {"binary PLY", to_ply_binary(model), "ply"},
  };
}

TEST(ReadModel, ReadsEachFormatFromItsBytes) {
  const auto model = tetrahedron();
  const auto want = corners(model);
  for (const auto& file : files_of(model)) {
    std::vector<Triangle> got;
    try {
      got = read_model(file.bytes, file.extension);
    } catch (const Error& e) {
      // An error is recorded under the format's name and the loop goes on, so one broken format
      // does not hide the results of the others.
      ADD_FAILURE() << file.name << ": " << e.what();
      continue;
    }
    EXPECT_EQ(got.size(), model.size()) << file.name;
    // Compared without a tolerance, so the model's coordinates must pass through text and binary
    // files unchanged.
    EXPECT_EQ(corners(got), want) << file.name;
  }
}

TEST(ReadModel, AGlbFilesNodeTransformIsApplied) {
  const auto model = tetrahedron();
  auto moved = model;
  for (auto& t : moved) {
    // Moves the expected corners by the same (5, -1, 0) that to_glb is given as its node's
    // translation. A reader that ignored the node would return the unmoved model.
    for (auto& c : t.corner) c.x += 5, c.y -= 1;
  }
  for (const char* extension : {"glb", ""}) {
    const auto got = read_model(to_glb(model, {5, -1, 0}), extension);
    EXPECT_EQ(got.size(), 4u) << extension;
    EXPECT_EQ(corners(got), corners(moved)) << extension;
  }
}

TEST(ReadModel, QuadsAreSplitIntoTriangles) {
  const std::string obj =
      "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nv 0 0 1\n"
      "f 1 2 3 4\nf 1 2 5\nl 1 5\n";
  // The quad gives 2 triangles, the face 1 2 5 gives 1, and the line element l 1 5 gives none: 3
  // in all.
  EXPECT_EQ(read_model(bytes_of(obj), "obj").size(), 3u);
}

TEST(ReadModel, ASphereFileHasTheSpheresDepth) {
  // The scene as binary STL floats and as PLY text, read back and drawn.
  const auto scene = sphere_before_plane();
  for (const auto& [name, bytes] : {std::pair{"binary STL", to_stl_binary(scene)},
                                    std::pair{"ASCII PLY", bytes_of(to_ply_ascii(scene))}}) {
    // No extension is passed, so both formats must be recognised from their bytes before the scene
    // is drawn.
    const Depth d = render_depth(read_model(bytes), sphere_scene_options());
    int checked = 0;
    EXPECT_LT(sphere_scene_error(d, checked), 0.002) << name;
    // The call above also counts the pixels it compared. Without this check, a picture with
    // nothing to compare could pass with a small error.
    EXPECT_GT(checked, 7000) << name;
  }
}

TEST(ReadModel, RefusesWhatIsNoModel) {
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  auto truncated = to_stl_binary(tetrahedron());
  // A binary STL has an 84-byte header and 50 bytes a triangle, so the tetrahedron takes 84 + 4 x
  // 50 = 284 bytes. Cutting 60 leaves 224, while the header still announces 4 triangles.
  truncated.resize(truncated.size() - 60);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string extension;
    std::string reason;  // the start of the message
  };
  // The rows fail at different stages: no bytes, no known format, a file that parses but holds no
  // triangles, a coordinate that is not finite, and a format that is named but cannot be read.
  const Case cases[] = {
      {"empty", {}, "obj", "the model file is empty"},
      {"PNG", png, "", "not a 3-D model in a format that assimp reads"},
      {"prose", bytes_of("Just some words.\nNothing more.\n"), "", "not a 3-D model in a format that assimp reads"},
      {"vertices only", bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\n"), "obj", "the model has no triangles"},
      {"lines only", bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n"), "obj", "the model has no triangles"},
      {"not a number", bytes_of("v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n"), "obj",
       "the model has a coordinate that is not a finite number"},
      {"cut binary STL", truncated, "stl", "cannot read the model: failed to determine STL storage representation"},
  };
  for (const auto& c : cases) {
    try {
      const auto got = read_model(c.bytes, c.extension);
      ADD_FAILURE() << c.name << ": read " << got.size() << " triangles";
    } catch (const Error& e) {
      // Only the start is compared, so a message may go on with further detail after the expected
      // reason.
      EXPECT_EQ(std::string(e.what()).substr(0, c.reason.size()), c.reason) << c.name;
      EXPECT_EQ(std::string(e.what()).find("magic"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
