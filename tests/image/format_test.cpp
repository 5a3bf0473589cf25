// Format detection by content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/format.h"

namespace {

using image::Format;

struct DetectCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  Format expected;
};
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

class DetectFormatTest : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectFormatTest, RecognisesContent) { EXPECT_EQ(image::detect_format(GetParam().bytes), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Starts, DetectFormatTest,
    testing::Values(DetectCase{"PngSignature", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}, Format::png},
                    DetectCase{"PngSignatureCutShort", {0x89, 'P', 'N'}, Format::png},
                    DetectCase{"PngSignatureDamaged", {0x89, 'P', 'N', 'G', '\n', '\n', 0x1A, '\n'}, Format::unknown},
                    DetectCase{"PlainPbm", text("P1\n2 2\n0 1 1 0\n"), Format::pnm},
                    DetectCase{"RawPgm", text("P5 1 1 255 x"), Format::pnm},
                    DetectCase{"RawPpmCrLf", text("P6\r\n"), Format::pnm},
                    DetectCase{"Pam", text("P7\nWIDTH 1\n"), Format::pnm},
                    DetectCase{"PnmMagicAlone", text("P4"), Format::pnm},
                    DetectCase{"PnmMagicThenLetter", text("P6x"), Format::unknown},
                    DetectCase{"PnmMagicThenComment", text("P2#made by hand\n"), Format::pnm},
                    DetectCase{"PnmDigitOutOfRange", text("P8\n"), Format::unknown},
                    DetectCase{"PcxManufacturer", {10, 5, 1, 1}, Format::pcx},
                    DetectCase{"Empty", {}, Format::unknown},
                    DetectCase{"Gif", text("GIF89a"), Format::unknown},
                    DetectCase{"LowerCaseP", text("p5\n"), Format::unknown}),
    [](const auto& info) { return std::string(info.param.name); });


}  // namespace
