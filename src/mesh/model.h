// 3-D models read through assimp: every format it reads (OBJ, STL in text or
// binary, PLY, glTF 2.0 and GLB, 3MF, COLLADA, FBX and more), from bytes, as the
// triangles of the whole scene with every node's transform applied.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mesh/raster.h"

namespace mesh_depth {

/// The triangles of a model file's bytes. The format is found from the content;
/// `extension` (lower case, without the dot; may be empty) helps for formats
/// without a signature, such as binary STL. Throws Error for an empty file, one
/// that assimp reads as no model, a model without triangles or with a coordinate
/// that is not a finite number. Models whose data lie in other files (a .gltf with
/// its .bin beside it, an OBJ's materials) are read without those files where the
/// format allows.
std::vector<Triangle> read_model(std::span<const std::uint8_t> bytes, const std::string& extension = "");

}  // namespace mesh_depth
