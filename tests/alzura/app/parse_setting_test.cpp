// How REPETICION and CASO words become 16-bit settings: white space, one sign, digits
// up to the first non-digit, 32-bit wrap-around, then the low 16 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "alzura/app/run.h"

namespace {

// A word and the 16-bit setting it must give. No word in the table is an error at this stage: text
// without leading digits gives 0, and it is the run that refuses values out of range.
struct SettingCase {
  const char* name;
  std::string word;
  std::uint16_t value;
};
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class ParseSettingTest : public testing::TestWithParam<SettingCase> {};

TEST_P(ParseSettingTest, GivesLowSixteenBits) {
  // The word is repeated in quotes so that blanks and tabs in it can be seen in a failure.
  EXPECT_EQ(app::parse_setting(GetParam().word), GetParam().value) << "word \"" << GetParam().word << "\"";
}

// The low 16 bits decide the result. 65576 is 65536 + 40 and gives 40; -65496 + 65536 gives 40 as
// well; -1 becomes 65535. For the longest words the 32-bit wrap comes first: 4294967336 -
// 4294967296 = 40, and -4294967256 + 4294967296 = 40.
INSTANTIATE_TEST_SUITE_P(
    Words, ParseSettingTest,
    testing::Values(
        SettingCase{"Forty", "40", 40},
        SettingCase{"Hundred", "100", 100},
        SettingCase{"ThirtyNine", "39", 39},
        SettingCase{"HundredOne", "101", 101},
        SettingCase{"Zero", "0", 0},
        SettingCase{"MinusOneWraps", "-1", 65535},
        SettingCase{"NoDigits", "abc", 0},
        SettingCase{"Empty", "", 0},
        SettingCase{"SignAlone", "-", 0},
        SettingCase{"TwoSigns", "+-5", 0},
        SettingCase{"BlankAfterSign", "- 1", 0},
        SettingCase{"AboveSixteenBits", "65576", 40},
        SettingCase{"NegativeBelowSixteenBits", "-65496", 40},
        SettingCase{"TrailingLetters", "50abc", 50},
        SettingCase{"PlusSign", "+60", 60},
        SettingCase{"BlankAndTab", "  \t42", 42},
        SettingCase{"EveryWhiteSpace", " \t\n\v\f\r7", 7},
        SettingCase{"InnerBlankEndsDigits", "4 0", 4},
        SettingCase{"LeadingZeros", "0040", 40},
        SettingCase{"SixteenBitsExactly", "65536", 0},
        SettingCase{"SixteenBitsPlusOne", "65537", 1},
        SettingCase{"DecimalPointEndsDigits", "1.5", 1},
        SettingCase{"WrapsInThirtyTwoBits", "4294967336", 40},    // 2^32 + 40
        SettingCase{"NegativeWrapsInThirtyTwoBits", "-4294967256", 40}),  // -(2^32 - 40)
    [](const testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

}  // namespace
