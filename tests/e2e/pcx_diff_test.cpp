// The first-difference report that the golden comparisons print on a mismatch.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/pcx_diff.h"
#include "support/pcx_reference.h"

namespace {

void expect_contains(const std::string& report, const std::string& part) {
  EXPECT_NE(report.find(part), std::string::npos) << "report: " << report << "\nmissing: " << part;
}

using testing_support::HeaderFields;

// Colours that change every few pixels, so that most bytes are literal codes.
std::vector<std::uint8_t> picture(int changed_x, int changed_y, int changed_colour) {
  // No pixel has the coordinate -1, so picture(-1, -1, 0) is the unchanged picture that the others
  // are compared with.
  return testing_support::pcx_file(HeaderFields{}, [=](int x, int y) {
    return x == changed_x && y == changed_y ? changed_colour : (x * 5 + y * 3 + x / 3) % 16;
  });
}

TEST(FirstDifferenceTest, IdenticalFilesGiveNoReport) {
  const auto file = picture(-1, -1, 0);
  EXPECT_EQ(e2e::first_difference(file, file), "");
}

TEST(FirstDifferenceTest, NamesRowPlaneAndPixelsOfDataDifference) {
  // Pixel (21, 3) differs in bit 2 only.
  const int colour = (21 * 5 + 3 * 3 + 21 / 3) % 16;
  // The colour goes from 9 (121 % 16) to 13. Bit 2 is stored in plane 2, and pixel 21 in byte 2 of
  // that plane's line, which covers pixels 16 to 23.
  const std::string report = e2e::first_difference(picture(-1, -1, 0), picture(21, 3, colour ^ 4));
  expect_contains(report, "in the data of row 3, plane 2, pixels 16-23");
  expect_contains(report, "first differing decoded byte at row 3, plane 2, pixels 16-23");
}

TEST(FirstDifferenceTest, NamesHeader) {
  HeaderFields other;
  other.version = 3;
  // Both pictures are a flat colour 1, so the version byte at offset 1 is the sole difference and
  // the data must compare equal.
  const auto a = testing_support::pcx_file(HeaderFields{}, [](int, int) { return 1; });
  const auto b = testing_support::pcx_file(other, [](int, int) { return 1; });
  const std::string report = e2e::first_difference(a, b);
  expect_contains(report, "first at offset 1 (expected 0x05, actual 0x03), in the header");
  expect_contains(report, "the decoded data are the same");
}

TEST(FirstDifferenceTest, NamesWhereShorterFileEnds) {
  const auto whole = picture(-1, -1, 0);
  // Ten bytes off the end stay within the last of the 480 lines, row 479. The first missing byte
  // is at offset cut.size(), and its code can be looked up only in the whole file.
  const std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 10);
  const std::string report = e2e::first_difference(whole, cut);
  expect_contains(report, "offset " + std::to_string(cut.size()) + " (actual ends there), in the data of row 479");
}

}  // namespace
