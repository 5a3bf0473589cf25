// The parameters text of a stereogram: what the classic and the linked method write
// reads back, words in any order with unknown ones passed over, and every malformed
// text refused with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "make/linked.h"
#include "make/parameters.h"
#include "make/pattern.h"

namespace {

using make_core::parse_parameters;
using StereoMethod = make_core::Method;

// A round trip: parameters_text writes the settings, parse_parameters reads them, and each field
// must come back. The values all differ from the defaults checked at the end (125, 25, not
// cross-eyed), so a field that was dropped or filled in by default would show.
TEST(StereoParameters, WhatMakeWritesReadsBack) {
  make_core::Settings settings;
  settings.period = 90;
  settings.depth = 20;
  settings.cross_eyed = true;
  // 4294967295 is the largest value of 32 unsigned bits. The table of malformed texts below
  // refuses 4294967296, so together the two pin the upper edge of the seed.
  settings.seed = 4294967295u;
  auto p = parse_parameters(make_core::parameters_text(settings));
  ASSERT_TRUE(p.ok()) << p.reason();
  EXPECT_EQ(p.value().method, StereoMethod::classic);
  EXPECT_EQ(p.value().period, 90);
  EXPECT_EQ(p.value().depth, 20);
  EXPECT_EQ(p.value().cross_eyed, true);
  EXPECT_EQ(p.value().seed, 4294967295u);
  // The eye distance belongs to the linked method, so a classic text leaves it empty instead of
  // giving it a default.
  EXPECT_FALSE(p.value().eye_px.has_value());

  // The animation's frames say more; the rest is the same.
  auto frame = parse_parameters(make_core::parameters_text(make_core::Settings{}) + " lines=own-streams");
  // The added word lines=own-streams is a key the reader passes over, so the text must still parse
  // and give the defaults a plain Settings writes.
  ASSERT_TRUE(frame.ok()) << frame.reason();
  EXPECT_EQ(frame.value().period, 125);
  EXPECT_EQ(frame.value().depth, 25);
  EXPECT_EQ(frame.value().cross_eyed, false);
}

// The linked method's real numbers are compared with EXPECT_EQ and no tolerance, so the text must
// carry enough digits to give back the same double.
TEST(StereoParameters, TheLinkedGeometryReadsBackExactly) {
  make_core::LinkedParameters settings;
  settings.eye_px = 237.5;
  // A third has no finite binary or decimal form. It is written as 0.3333333333333333, and fewer
  // digits would read back as a different double.
  settings.mu = 1.0 / 3.0;
  settings.oversample = 4;
  auto p = parse_parameters(make_core::parameters_text(settings));
  ASSERT_TRUE(p.ok()) << p.reason();
  EXPECT_EQ(p.value().method, StereoMethod::linked);
  EXPECT_EQ(p.value().eye_px, 237.5);
  EXPECT_EQ(p.value().mu, 1.0 / 3.0);
  EXPECT_EQ(p.value().oversample, 4);
  // The period is a classic setting, so it stays empty here, the mirror of eye_px in the classic
  // test.
  EXPECT_FALSE(p.value().period.has_value());
}

// A picture with the guide band says how high the band is, for both methods; one
// without says nothing, and reads as no band.
TEST(StereoParameters, TheGuideBandReadsBackForBothMethods) {
  make_core::Settings classic;
  classic.period = 160;
  classic.depth = 30;
  EXPECT_FALSE(parse_parameters(make_core::parameters_text(classic)).value().guides.has_value());
  classic.guides = true;
  const std::string text = make_core::parameters_text(classic);
  // The whole text is compared, so the order of the words is fixed too. The 30 after guides is the
  // band height for period 160, which here happens to equal the depth.
  EXPECT_EQ(text, "method=classic period=160 depth=30 cross-eyed=0 seed=1 guides=30");
  EXPECT_EQ(parse_parameters(text).value().guides, static_cast<int>(make_core::guide_band_height(160)));

  make_core::LinkedSettings linked;
  // Half the eye distance of 400 is the far separation of 200, and the linked band height of 36 is
  // computed from it.
  linked.geometry.eye_px = 400;  // far separation 200
  EXPECT_FALSE(parse_parameters(make_core::parameters_text(linked)).value().guides.has_value());
  linked.guides = true;
  linked.cross_eyed = true;
  const std::string linked_text = make_core::parameters_text(linked);
  EXPECT_EQ(linked_text, "method=linked eye-px=400 mu=0.3333333333333333 oversample=1 seed=1 cross-eyed=1 guides=36");
  const auto p = parse_parameters(linked_text);
  ASSERT_TRUE(p.ok()) << p.reason();
  // The far separation takes the place that the period has in the classic method: both are what
  // guide_band_height is given.
  EXPECT_EQ(p.value().guides, static_cast<int>(make_core::guide_band_height(make_core::far_separation(linked.geometry))));
  EXPECT_EQ(p.value().cross_eyed, true);
  EXPECT_EQ(p.value().method, StereoMethod::linked);
}

TEST(StereoParameters, AnyOrderSpacesAndUnknownKeys) {
  // Leading, trailing and repeated spaces separate words without making empty ones. The keys
  // colour and x are unknown, so their values are not checked as numbers.
  auto p = parse_parameters("  depth=7 colour=blue   method=classic period=40 x=1.5e9 ");
  ASSERT_TRUE(p.ok()) << p.reason();
  EXPECT_EQ(p.value().period, 40);
  EXPECT_EQ(p.value().depth, 7);
  // Keys that are absent stay empty, so a caller can tell "not said" from a value that equals the
  // default.
  EXPECT_FALSE(p.value().cross_eyed.has_value());
  EXPECT_FALSE(p.value().seed.has_value());
}

// Each text has one fault, and the reason must quote the offending word or name the rule. A
// failing number is quoted as it was written, so '12x' and '+40' appear whole.
TEST(StereoParameters, MalformedTextsAreRefusedWithTheirReason) {
  struct Case {
    std::string text;
    std::string reason;  // a part of the reason
  };
  // Several rows sit one step past a limit: period 65536, depth 32768, seed 4294967296. Depth 25
  // with period 50 fails because twice 25 is 50, and the depth must be strictly below half the
  // period.
  const std::vector<Case> cases = {
      {"method=classic period=12x depth=2", "period '12x'"},
      {"method=classic period=-40", "period '-40'"},
      {"method=classic period=+40", "period '+40'"},
      {"method=classic period=0", "period '0'"},
      {"method=classic period=65536", "period '65536'"},
      {"method=classic period=", "period ''"},
      {"method=classic depth=2.5", "depth '2.5'"},
      {"method=classic cross-eyed=2", "cross-eyed '2'"},
      {"method=classic cross-eyed=yes", "cross-eyed 'yes'"},
      {"method=classic seed=4294967296", "seed '4294967296'"},
      {"method=linked eye-px=0", "eye-px '0'"},
      {"method=linked eye-px=inf", "eye-px 'inf'"},
      {"method=linked mu=1", "mu '1'"},
      {"method=linked mu=0.3x", "mu '0.3x'"},
      {"method=linked oversample=0", "oversample '0'"},
      {"method=classic period=50 depth=25", "the depth 25 is not below half the period 50"},
      {"method=classic depth=32768", "depth '32768'"},
      {"method=classic period=50 period=60", "period given twice"},
      {"method=classic method=linked", "method given twice"},
      {"method=fancy period=50", "unknown method 'fancy'"},
      {"period=50 depth=10", "no method"},
      {"", "no method"},
      {"method=classic junk", "'junk'"},
      {"method=classic =5", "'=5'"},
      {"method=classic guides=-1", "guides '-1'"},
      {"method=linked guides=12.5", "guides '12.5'"},
      {"method=linked guides=65536", "guides '65536'"},
  };
  for (const auto& c : cases) {
    auto p = parse_parameters(c.text);
    // ASSERT ends the test here if a text parses, before a reason is asked of a result that has
    // none.
    ASSERT_FALSE(p.ok()) << '"' << c.text << '"';
    // A substring is searched for, so the wording around the quoted part may change without
    // breaking the table.
    EXPECT_NE(p.reason().find(c.reason), std::string::npos) << '"' << c.text << "\": " << p.reason();
  }
}

// Ties the writer's range check to the reader's: if one limit moves without the other, a picture
// could be made whose parameters cannot be read.
TEST(StereoParameters, EverySettingMakeTakesReadsBack) {
  // The edges of the ranges: what make accepts, the reader accepts.
  for (const auto& [period, depth] : {std::pair{1u, 0u}, std::pair{2u, 0u}, std::pair{3u, 1u}, std::pair{65535u, 32767u}}) {
    // Each pair has the greatest depth its period allows, as twice the depth must stay below the
    // period: 2 x 1 is below 3, and 2 x 32767 = 65534 is below 65535, while period 2 allows just
    // 0.
    make_core::Settings settings;
    settings.period = period;
    settings.depth = depth;
    // check gives back an error when there is one, so false means that the settings are accepted.
    ASSERT_FALSE(make_core::check(settings)) << period << " " << depth;
    auto p = parse_parameters(make_core::parameters_text(settings));
    ASSERT_TRUE(p.ok()) << period << " " << depth << ": " << p.reason();
    EXPECT_EQ(p.value().period, static_cast<int>(period));
    EXPECT_EQ(p.value().depth, static_cast<int>(depth));
  }
}

}  // namespace
