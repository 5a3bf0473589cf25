// Format detection by content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/format.h"

namespace {

using image::Format;

// Checks two functions on hand-made byte strings: detect_format, which picks a format from the
// content, and unread_format_reason, which words the refusal of content that detection leaves
// unknown. The detection cases are DetectCase rows that gtest turns into one named test each. The
// refusals sit in a local table walked by a loop, where a case must first be detected as unknown
// before its wording is compared.
struct DetectCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  Format expected;
};
// gtest finds this overload through the argument's namespace and prints the case name on failure
// instead of dumping the struct's bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

// A literal passed here becomes a std::string first and so ends at its first zero byte:
// "GIF89a\x10\0" gives seven bytes.
std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

class DetectFormatTest : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectFormatTest, RecognisesContent) { EXPECT_EQ(image::detect_format(GetParam().bytes), GetParam().expected); }

// The name field becomes the test name suffix, so names must be unique and made of letters and
// digits. The PNM rows pin down what may follow the magic: nothing, whitespace or a comment sign,
// but not a letter.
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

// A picture of a format that is not read is refused by its name, with the formats
// that are read and a way to convert it; bytes of no known kind keep the plain reason.
TEST(UnreadFormat, NamesTheFormatAndHowToConvertIt) {
  const std::string read = " picture, not read here (PNG, JPEG, WebP, TIFF, PNM and PCX are): convert it to PNG first, "
                           "e.g. with ImageMagick's convert";
  std::vector<std::uint8_t> bmp = text("BM");
  // The length matters: the two letters alone appear below as a case that gets the plain reason.
  bmp.resize(54, 0);
  std::vector<std::uint8_t> ico = {0, 0, 1, 0, 1, 0};
  ico.resize(40, 0);
  std::vector<std::uint8_t> avif = {0, 0, 0, 0x1C};
  for (const char c : std::string("ftypavif")) avif.push_back(static_cast<std::uint8_t>(c));
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string reason;
  } cases[] = {
      {"GIF89a", text("GIF89a\x10\0"), "a GIF" + read + " or netpbm's giftopnm"},
      {"GIF87a", text("GIF87a"), "a GIF" + read + " or netpbm's giftopnm"},
      {"BMP", bmp, "a BMP" + read + " or netpbm's bmptopnm"},
      {"ICO", ico, "an ICO" + read + " or netpbm's winicontopam"},
      {"AVIF", avif, "an AVIF" + read},
      {"a BM too short for a BMP", text("BM"), "not a PNG, JPEG, WebP, TIFF, PNM or PCX picture"},
      {"text", text("hello\n"), "not a PNG, JPEG, WebP, TIFF, PNM or PCX picture"},
      {"empty", {}, "not a PNG, JPEG, WebP, TIFF, PNM or PCX picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An assertion rather than an expectation, so a wrongly detected case ends the test before its
    // reason is compared.
    ASSERT_EQ(image::detect_format(c.bytes), Format::unknown);
    EXPECT_EQ(image::unread_format_reason(c.bytes), c.reason);
  }
}

}  // namespace
