// Checks shared by the writers: what they are given must describe one picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image/picture.h"
#include "image/result.h"

namespace image::detail {

/// width x height pixels, at least one, as many as `pixels` holds, at most
/// `max_width` wide.
std::optional<Error> check_pixels(std::uint32_t width, std::uint32_t height, std::size_t pixels,
                                  std::uint32_t max_width);

/// As check_pixels, and every index inside a table of 1 to 65,536 colours.
std::optional<Error> check_indexed(std::uint32_t width, std::uint32_t height, std::span<const std::uint16_t> indices,
                                   std::span<const Rgb> colours, std::uint32_t max_width);

}  // namespace image::detail
