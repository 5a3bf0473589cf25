// The period and depth options of make and anim.
#include "alz/settings_options.h"

#include <CLI/CLI.hpp>

namespace alz {

void add_geometry_options(CLI::App& command, GeometryArguments& a) {
  using make_core::kMaxDepth;
  using make_core::kMaxPeriod;
  using make_core::kMinPeriod;
  command.add_option("--period", a.period, "Pattern width in pixels at the farthest depth (default: dpi x eye-sep / 2)")
      ->check(CLI::Range(kMinPeriod, kMaxPeriod));
  command.add_option("--depth", a.depth, "Pixels the period shrinks at the nearest depth (default: period / 5)")
      ->check(CLI::Range(0u, kMaxDepth));
  command.add_option("--dpi", a.dpi, "Resolution of the output, dots per inch")
      ->capture_default_str()
      ->check(CLI::Range(make_core::kMinDpi, make_core::kMaxDpi));
  command.add_option("--eye-sep", a.eye_sep, "Distance between the eyes, inches")
      ->capture_default_str()
      ->check(CLI::Range(make_core::kMinEyeSeparation, make_core::kMaxEyeSeparation));
}

std::optional<make_core::Settings> settle_settings(const GeometryArguments& a, const make_core::Settings& flags,
                                                   std::ostream& err) {
  make_core::Choice choice;
  if (a.period) choice.period = *a.period;
  if (a.depth) choice.depth = *a.depth;
  choice.dpi = a.dpi;
  choice.eye_separation = a.eye_sep;
  choice.cross_eyed = flags.cross_eyed;
  choice.seed = flags.seed;
  choice.grey = flags.grey;
  choice.guides = flags.guides;
  auto settled = make_core::settle(choice);
  if (const auto* error = std::get_if<make_core::SettingError>(&settled)) {
    if (error->setting == make_core::Setting::period) {
      err << "alz: the period from --dpi and --eye-sep is " << error->value << " pixels; it must be from "
          << make_core::kMinPeriod << " to " << make_core::kMaxPeriod << '\n';
    } else {
      err << "alz: --depth " << error->value << " must be below half the period (" << error->period << " pixels)\n";
    }
    return std::nullopt;
  }
  return std::get<make_core::Settings>(settled);
}

}  // namespace alz
