// Models through assimp, from memory. The library is loaded when the first model is
// read, not when the program starts: it and the libraries it brings take longer to
// bind than a whole stereogram of the other commands takes to make.
#include "mesh/model.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <dlfcn.h>

#include <cctype>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <type_traits>
#include <string_view>

#include "mesh/error.h"

namespace mesh_depth {

namespace {

constexpr unsigned kSteps =
    aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_SortByPType | aiProcess_ValidateDataStructure;

/// Whether the bytes have the size a binary STL file of their triangle count has:
/// an 80-byte header, a count, 50 bytes a triangle.
bool looks_binary_stl(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 84) return false;
  const std::uint64_t count = bytes[80] | (bytes[81] << 8) | (bytes[82] << 16) | (std::uint64_t{bytes[83]} << 24);
  return bytes.size() == 84 + 50 * count;
}

/// The extension of a format whose signature assimp looks for only under its own
/// extension: binary glTF ("glTF"), glTF's JSON, 3MF's zip, binary STL by its size.
std::string sniffed_extension(std::span<const std::uint8_t> bytes) {
  const auto starts = [&](std::string_view magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin(),
                                                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  if (starts("glTF")) return "glb";
  if (starts("PK\x03\x04")) return "3mf";
  if (looks_binary_stl(bytes)) return "stl";
  std::size_t i = 0;
  while (i < bytes.size() && std::isspace(bytes[i])) ++i;
  if (i < bytes.size() && bytes[i] == '{') {
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 4096));
    if (head.find("\"asset\"") != std::string_view::npos) return "gltf";
  }
  return "";
}

/// assimp's reason in our words: without the name it gives the bytes read from
/// memory, without a full stop, in lower case.
std::string reason_of(std::string reason) {
  const std::string magic = "$$$___magic___$$$";
  for (std::size_t at; (at = reason.find(magic)) != std::string::npos;) {
    std::size_t end = at + magic.size();
    while (end < reason.size() && (std::isalnum(static_cast<unsigned char>(reason[end])) || reason[end] == '.')) ++end;
    std::size_t start = at;
    if (start >= 5 && reason.compare(start - 5, 5, " for ") == 0) start -= 5;
    while (start > 0 && reason[start - 1] == '"') --start, ++end;
    reason.erase(start, end - start);
  }
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ' || reason.back() == '\n')) reason.pop_back();
  if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
      !std::isupper(static_cast<unsigned char>(reason[1]))) {
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return reason;
}

/// The functions of assimp's C interface that a model is read with.
struct Assimp {
  decltype(&aiCreatePropertyStore) create_properties = nullptr;
  decltype(&aiSetImportPropertyInteger) set_integer = nullptr;
  decltype(&aiReleasePropertyStore) release_properties = nullptr;
  decltype(&aiImportFileFromMemoryWithProperties) read = nullptr;
  decltype(&aiGetErrorString) error = nullptr;
  decltype(&aiReleaseImport) release = nullptr;
};

/// The library loaded once, for the life of the program; null when it cannot be.
const Assimp* assimp() {
  static const std::optional<Assimp> loaded = []() -> std::optional<Assimp> {
    void* library = dlopen(ALZ_ASSIMP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    Assimp a;
    const auto find = [library](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      return function != nullptr;
    };
    if (!find(a.create_properties, "aiCreatePropertyStore") || !find(a.set_integer, "aiSetImportPropertyInteger") ||
        !find(a.release_properties, "aiReleasePropertyStore") ||
        !find(a.read, "aiImportFileFromMemoryWithProperties") || !find(a.error, "aiGetErrorString") ||
        !find(a.release, "aiReleaseImport")) {
      return std::nullopt;
    }
    return a;
  }();
  return loaded ? &*loaded : nullptr;
}

}  // namespace

std::vector<Triangle> read_model(std::span<const std::uint8_t> bytes, const std::string& extension) {
  if (bytes.empty()) throw Error("the model file is empty");
  if (bytes.size() > UINT_MAX) throw Error("the model file is larger than assimp reads (4 GiB)");
  const Assimp* const a = assimp();
  if (a == nullptr) throw Error(std::string("cannot load assimp (") + ALZ_ASSIMP_LIBRARY + ")");
  // Points and lines are left out of the scene: only faces have depth.
  const std::unique_ptr<aiPropertyStore, decltype(a->release_properties)> properties(a->create_properties(),
                                                                                      a->release_properties);
  a->set_integer(properties.get(), AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  const auto read = [&](const char* hint) {
    return a->read(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()), kSteps, hint,
                   properties.get());
  };
  std::unique_ptr<const aiScene, decltype(a->release)> scene(read(""), a->release);
  std::string reason = scene != nullptr ? "" : a->error();
  // Formats that assimp finds by their extension alone are found by the name's
  // extension, or by what the bytes start with.
  for (const std::string& hint : {extension, sniffed_extension(bytes)}) {
    if (scene != nullptr || hint.empty()) continue;
    scene.reset(read(hint.c_str()));
    if (scene == nullptr && reason.find("No suitable reader") != std::string::npos) reason = a->error();
  }
  if (scene == nullptr) {
    if (reason.find("No suitable reader") != std::string::npos || reason.empty()) {
      throw Error("not a 3-D model in a format that assimp reads");
    }
    // A scene whose meshes held no faces, or only points and lines.
    if (reason.find("contains no faces") != std::string::npos || reason.find("No meshes remaining") != std::string::npos) {
      throw Error("the model has no triangles");
    }
    throw Error("cannot read the model: " + reason_of(reason));
  }
  std::vector<Triangle> out;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3) continue;
      Triangle t;
      for (int k = 0; k < 3; ++k) {
        if (face.mIndices[k] >= mesh->mNumVertices) throw Error("the model has a face with a corner past its vertices");
        const aiVector3D& v = mesh->mVertices[face.mIndices[k]];
        t.corner[k] = {v.x, v.y, v.z};
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
          throw Error("the model has a coordinate that is not a finite number");
        }
      }
      out.push_back(t);
    }
  }
  if (out.empty()) throw Error("the model has no triangles");
  return out;
}

}  // namespace mesh_depth
