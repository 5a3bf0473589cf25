// The options that give a classic stereogram's period and depth, shared by make and
// anim: --period, --depth, --dpi and --eye-sep, settled by the make core's rule.
#pragma once

#include <optional>
#include <ostream>

#include "make/settings.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace alz {

struct GeometryArguments {
  std::optional<unsigned> period, depth;
  double dpi = make_core::kDefaultDpi;
  double eye_sep = make_core::kDefaultEyeSeparation;
};

/// Adds --period, --depth, --dpi and --eye-sep to `command`, in that order.
void add_geometry_options(CLI::App& command, GeometryArguments& arguments);

/// The settings of the geometry and the flags of `flags` (cross-eyed, seed, grey,
/// guides), or none after the reason is printed on `err`.
std::optional<make_core::Settings> settle_settings(const GeometryArguments& arguments,
                                                   const make_core::Settings& flags, std::ostream& err);

}  // namespace alz
