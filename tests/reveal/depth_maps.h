// 16-bit depth maps for the tests of the centred reveal: the shipped samples read as
// depth (0 far to 65535 near), stereograms made from them by the linked library, and
// runs of netpbm's pamstereogram.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "reveal/centred.h"

namespace reveal_testing {

struct DepthMap16 {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> depths;  // row-major, 0 far to 65535 near
};

/// A shipped sample by its file name: the PCX depth pictures with colour i as depth
/// i x 65535 / 15, the PNG depth maps as they are. Throws std::runtime_error when it
/// cannot be read.
DepthMap16 load_depth_map(const std::string& name);

/// A linked stereogram of `map` in `geometry`: random dots in 16 colours from `seed`,
/// or, with `pattern`, free pixels from samples/pattern.pcx.
std::vector<std::uint16_t> linked_picture(const DepthMap16& map, const reveal::Geometry& geometry, bool pattern,
                                          std::uint32_t seed);

/// Writes `map` as a binary PGM of maxval 65535.
void write_pgm16(const std::filesystem::path& path, const DepthMap16& map);

/// Reads a PAM or PPM picture of any depth and maxval as colour indices: equal tuples
/// of a line get equal indices (only equality within a line matters to the reveal,
/// and a line has fewer colours than a 16-bit index holds). Throws std::runtime_error on anything else.
std::vector<std::uint16_t> read_netpbm_indices(const std::filesystem::path& path, int& width, int& height);

}  // namespace reveal_testing
