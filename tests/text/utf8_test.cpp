/*
 * Checks decode_utf8 from both sides: text of one- to four-byte sequences must give the expected
 * code points, and malformed bytes must throw text_depth::Error. The refusals run from one table
 * that pairs each input with the position its message must hold.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include "text/error.h"

namespace {

using text_depth::decode_utf8;

TEST(Utf8, DecodesEveryLength) {
  EXPECT_EQ(decode_utf8("A\n"), U"A\n");
  EXPECT_EQ(decode_utf8("\xC3\xA9t\xC3\xA9"), U"\u00E9t\u00E9");            // été
  EXPECT_EQ(decode_utf8("\xE2\x82\xAC"), U"\u20AC");                        // euro sign
  EXPECT_EQ(decode_utf8("\xF0\x9F\x98\x80"), U"\U0001F600");
  EXPECT_EQ(decode_utf8("\xF4\x8F\xBF\xBF"), U"\U0010FFFF");
  EXPECT_EQ(decode_utf8(""), U"");
}

TEST(Utf8, RefusesBadSequencesNamingTheByte) {
  // Positions count from 1. A sequence cut short is named by its first byte, so x E2 82 gives 2; a
  // wrong byte inside a sequence is named itself, so C3 ( also gives 2.
  struct Case {
    std::string bytes;
    std::string at;
  };
  const Case cases[] = {
      {"ab\x80", "at byte 3"},              // a continuation byte alone
      {"\xC3", "at byte 1"},                // cut short
      {"x\xE2\x82", "at byte 2"},           // cut short
      {"\xC3(", "at byte 2"},               // not a continuation
      {"\xC0\xAF", "at byte 1"},            // overlong
      {"\xE0\x80\xAF", "at byte 1"},        // overlong
      {"\xED\xA0\x80", "at byte 1"},        // a surrogate
      {"\xF4\x90\x80\x80", "at byte 1"},    // past U+10FFFF
      {"\xFF", "at byte 1"},
  };
  for (const auto& c : cases) {
    try {
      decode_utf8(c.bytes);
      ADD_FAILURE() << "accepted " << testing::PrintToString(c.bytes);
    } catch (const text_depth::Error& e) {
      EXPECT_NE(std::string(e.what()).find("not valid UTF-8 (" + c.at + ")"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
