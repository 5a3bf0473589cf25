// The settings of a make: the defaults from the viewing geometry, and each range at
// its edges, refused with the setting it fails on.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "make/settings.h"

namespace {

using make_core::Choice;
using make_core::Setting;
using make_core::SettingError;
using make_core::Settings;

// Gives settle just a resolution and an eye separation, so that it must derive both the period and
// the depth.
TEST(MakeSettings, DefaultsComeFromTheViewingGeometry) {
  struct Case {
    double dpi, eye_sep;
    unsigned period, depth;
  };
  // round(dpi x eye-sep / 2), and round(period / 5).
  const std::vector<Case> cases = {
      {100, 2.5, 125, 25}, {150, 2.5, 188, 38}, {72, 2.5, 90, 18}, {100, 0.02, 1, 0}, {3, 1, 2, 0}, {1, 6, 3, 1},
  };
  // 150 x 2.5 / 2 = 187.5 gives period 188, and 188 / 5 = 37.6 gives depth 38. The depth comes
  // from the period already rounded: 3 x 1 / 2 = 1.5 becomes 2, then 2 / 5 = 0.4 becomes 0.
  for (const auto& c : cases) {
    Choice choice;
    choice.dpi = c.dpi;
    choice.eye_separation = c.eye_sep;
    const auto settled = make_core::settle(choice);
    ASSERT_TRUE(std::holds_alternative<Settings>(settled)) << c.dpi << " x " << c.eye_sep;
    EXPECT_EQ(std::get<Settings>(settled).period, c.period) << c.dpi << " x " << c.eye_sep;
    EXPECT_EQ(std::get<Settings>(settled).depth, c.depth) << c.dpi << " x " << c.eye_sep;
  }
  // The defaults of a Settings value are those of the default geometry.
  EXPECT_EQ(Settings{}.period, static_cast<unsigned>(make_core::default_period(make_core::kDefaultDpi,
                                                                               make_core::kDefaultEyeSeparation)));
  // Holds the initial values of Settings to the functions that derive them, so changing one
  // without the other fails here.
  EXPECT_EQ(Settings{}.depth, make_core::default_depth(Settings{}.period));
}

TEST(MakeSettings, EachRangeAtItsEdges) {
  struct Case {
    // Empty means not given, so settle derives the value. A signed type lets a row ask for -1.
    std::optional<long> period, depth;
    double dpi;
    std::optional<Setting> fails;  // none: accepted
    long value;                    // the value named when refused
  };
  // With 80000 dpi the period is derived, 80000 x 2.5 / 2 = 100000, and is refused like a given
  // one. Half of 125 is 62.5, so 62 passes and 63 fails; half of 124 is exactly 62, so 62 fails.
  const std::vector<Case> cases = {
      {1, 0, 100, std::nullopt, 0},
      {0, 0, 100, Setting::period, 0},
      {65535, 32767, 100, std::nullopt, 0},
      {65536, 0, 100, Setting::period, 65536},
      {std::nullopt, std::nullopt, 100000 * 2.0 / 2.5, Setting::period, 100000},
      {125, 62, 100, std::nullopt, 0},
      {125, 63, 100, Setting::depth, 63},
      {124, 62, 100, Setting::depth, 62},
      {125, -1, 100, Setting::depth, -1},
      {2, 1, 100, Setting::depth, 1},
  };
  for (const auto& c : cases) {
    Choice choice;
    choice.period = c.period;
    choice.depth = c.depth;
    choice.dpi = c.dpi;
    const auto settled = make_core::settle(choice);
    if (!c.fails) {
      EXPECT_TRUE(std::holds_alternative<Settings>(settled)) << c.period.value_or(-1) << " " << c.depth.value_or(-1);
      if (const auto* s = std::get_if<Settings>(&settled)) {
        // What settle accepts, check must accept too, as both keep the same ranges.
        EXPECT_FALSE(make_core::check(*s));
      }
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<SettingError>(settled)) << c.period.value_or(-1) << " " << c.depth.value_or(-1);
    const SettingError& e = std::get<SettingError>(settled);
    EXPECT_EQ(e.setting, *c.fails);
    EXPECT_EQ(e.value, c.value);
    // An error also says whether the value was given or derived; the 80000 dpi row is the one
    // where it was derived.
    EXPECT_EQ(e.given, *c.fails == Setting::period ? c.period.has_value() : c.depth.has_value());
  }
  // Filled in by hand without settle, so check alone must catch the depth: 20 is exactly half of
  // 40, not below it.
  Settings too_deep;
  too_deep.period = 40;
  too_deep.depth = 20;
  const auto error = make_core::check(too_deep);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->describe(), "the depth 20 is not below half the period 40");
}

}  // namespace
