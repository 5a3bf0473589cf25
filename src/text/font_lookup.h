// Finding an installed font by a fontconfig pattern ("DejaVu Sans:bold"): the one
// place the text library asks the system for anything.
#pragma once

#include <string>

namespace text_depth {

/// The font that a bare `alz text` uses.
inline constexpr const char* kDefaultFont = "DejaVu Sans:bold";

/// The file of the installed font that best matches `pattern`. Throws Error when
/// fontconfig finds none, or finds only a font of another family.
std::string find_font_file(const std::string& pattern);

}  // namespace text_depth
