// The stereograms of the shipped samples, byte for byte against tests/golden/.
// Each run works in a fresh directory and leaves only its output there.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/pcx_diff.h"
#include "e2e/programs.h"
#include "support/fixtures.h"
#include "support/message_texts.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

struct GoldenCase {
  const char* name;
  std::vector<std::string> samples;  // the pictures, from samples/, in command-line order
  std::string repeticion;
  std::string caso;
  std::string golden;                // in tests/golden/
};
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class GoldenTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, OutputMatchesGoldenFile) {
  const GoldenCase& c = GetParam();
  const fs::path golden = e2e::kSourceDir / "tests" / "golden" / c.golden;
  std::vector<std::string> words;
  for (const auto& sample : c.samples) {
    // The program runs in a temporary directory, where a bare sample name would not be found, so
    // the word is the path built from kSourceDir.
    const fs::path path = e2e::kSourceDir / "samples" / sample;
    // Checked before the run, so that a missing sample is reported as such and not as a refused
    // command.
    ASSERT_TRUE(fs::exists(path)) << "sample picture missing: " << path;
    words.push_back(path.string());
  }
  ASSERT_TRUE(fs::exists(golden)) << "golden file missing: " << golden;
  // The words follow the program's order: pictures, output, repeticion, caso. SphereFortyCaseZero
  // makes four of them, ending in out.pcx, 40, 0; the pattern cases make five.
  words.insert(words.end(), {"out.pcx", c.repeticion, c.caso});

  testing_support::TempDir dir;
  const testing_support::Outcome o = e2e::alzura(dir.path(), words);
  ASSERT_TRUE(o.exited) << testing_support::describe(o);
  EXPECT_EQ(o.out, testing_support::kFinished);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 0);
  ASSERT_EQ(testing_support::files_in(dir.path()), std::vector<std::string>{"out.pcx"}) << "only the output is left";
  // The golden file goes first because the report calls its first argument expected and takes the
  // layout of rows and planes from that one's header.
  const std::string difference =
      e2e::first_difference(testing_support::read_file(golden), testing_support::read_file(dir.path() / "out.pcx"));
  EXPECT_EQ(difference, "") << "against " << golden;
}

// Across the two forms, with and without a pattern, the four cases pair each repeticion used here,
// 40 and 100, with each caso, 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Samples, GoldenTest,
    testing::Values(GoldenCase{"SphereFortyCaseZero", {"sphere.pcx"}, "40", "0", "sphere-40-0.pcx"},
                    GoldenCase{"SphereHundredCaseOne", {"sphere.pcx"}, "100", "1", "sphere-100-1.pcx"},
                    GoldenCase{"PatternPyramidFortyCaseOne", {"pattern.pcx", "pyramid.pcx"}, "40", "1",
                               "pattern-pyramid-40-1.pcx"},
                    GoldenCase{"PatternPyramidHundredCaseZero", {"pattern.pcx", "pyramid.pcx"}, "100", "0",
                               "pattern-pyramid-100-0.pcx"}),
    [](const testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
