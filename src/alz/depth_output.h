// What alz text and alz mesh share: a depth raster encoded for its output's name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace alz {

/// A 16-bit grey PNG of the values, or a 16-bit PGM when the output's name ends in
/// .pgm; none, with the reason, when the encoder refuses.
std::optional<std::vector<std::uint8_t>> encode_depth(const std::string& output, std::uint32_t width,
                                                      std::uint32_t height, std::span<const std::uint16_t> values,
                                                      std::string& reason);

}  // namespace alz
