// The manual alzura.doc as constant text. The usage path writes these lines
// one after another, unchanged, converting each to code page 437.
#pragma once

#include <span>
#include <string_view>

namespace app {

/// The 262 stored lines of the manual alzura.doc, in order, as UTF-8 text.
/// Each line ends in "\n"; exactly two of them end in "\n\n" (an extra empty
/// line), so the written file holds 264 lines.
std::span<const std::string_view> manual_lines();

}  // namespace app
