// Settings from a picture's own parameters against what the picture can hold: those
// of pictures as they are made pass, those no picture of its size could show (and
// that would set a reveal to work for minutes) are refused with the reason.
#include "reveal/bounds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "reveal/centred.h"
#include "reveal/reveal.h"

namespace {

using reveal::beyond_picture;

TEST(BoundsTest, ClassicSettings) {
  const struct {
    const char* name;
    std::optional<int> period, depth;
    int width;
    const char* refused;  // a word of the reason; nullptr: accepted
  } cases[] = {
      {"alzura's own", 100, 20, 640, nullptr},
      {"estimated", std::nullopt, std::nullopt, 640, nullptr},
      {"period alone", 300, std::nullopt, 640, nullptr},
      {"depth alone", std::nullopt, 60, 640, nullptr},
      {"the most levels", 600, 511, 640, nullptr},
      {"period of the width", 640, 20, 640, "width"},
      {"period past the width", 1000, std::nullopt, 640, "width"},
      {"one level too many", 600, 512, 640, "levels"},
      {"deep, without a period", std::nullopt, 30000, 640, "levels"},
      // 154 s of decoding before "not a stereogram", unbounded.
      {"a period of nearly the width", 3999, 1999, 4000, "levels"},
      {"depth not below the period", 100, 100, 640, "below the period"},
      {"period below 2", 1, std::nullopt, 640, "below 2"},
      {"negative depth", std::nullopt, -1, 640, "negative"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reveal::Options options;
    options.period = c.period;
    options.depth = c.depth;
    const auto reason = beyond_picture(options, c.width);
    if (c.refused == nullptr) {
      EXPECT_FALSE(reason) << *reason;
    } else {
      ASSERT_TRUE(reason);
      EXPECT_NE(reason->find(c.refused), std::string::npos) << *reason;
    }
  }
}

TEST(BoundsTest, LinkedSettings) {
  const struct {
    const char* name;
    reveal::Geometry geometry;
    int width;
    const char* refused;
  } cases[] = {
      {"the defaults", reveal::Geometry{}, 800, nullptr},
      {"narrower than the eyes, pairs fit", reveal::Geometry{250, 1.0 / 3.0, 1}, 200, nullptr},
      {"300 dpi, deep", reveal::Geometry{750, 0.9, 4}, 1200, nullptr},
      {"pamstereogram's", reveal::pamstereogram_geometry(100, 2.56, 0.2), 400, nullptr},
      // 129 s of decoding before "not a stereogram", unbounded.
      {"eyes 100000 pixels apart", reveal::Geometry{100000, 0.9999999, 8}, 1280, "does not fit"},
      {"far pairs of the width", reveal::Geometry{1280, 0.5, 1}, 640, "does not fit"},
      {"pairs fit, too many levels", reveal::Geometry{2000, 0.9999, 1}, 1280, "levels"},
      {"out of range", reveal::Geometry{250, 1.0, 1}, 800, "range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reason = beyond_picture(c.geometry, c.width);
    if (c.refused == nullptr) {
      EXPECT_FALSE(reason) << *reason;
    } else {
      ASSERT_TRUE(reason);
      EXPECT_NE(reason->find(c.refused), std::string::npos) << *reason;
    }
  }
}

// A geometry none of whose pairs fits within a line: the reveal says at once that
// nothing repeats.
TEST(BoundsTest, CentredRevealOfPairsWiderThanThePicture) {
  const int w = 50, h = 4;
  std::vector<std::uint16_t> pixels(static_cast<std::size_t>(w * h));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint16_t>(i % 7);
  const reveal::Result result = reveal::reveal_centred({pixels, w, h}, reveal::Geometry{400, 0.2, 1});
  EXPECT_FALSE(result.summary.stereogram);
  EXPECT_EQ(result.levels, std::vector<std::uint16_t>(pixels.size(), reveal::kUnknown));
}

}  // namespace
