/*
 * Runs the text subcommand inside the test process and judges it by exit status, captured streams
 * and the files left behind. alz_text puts the subcommand's name before the words of a case; image
 * bytes, whether from a file or from standard output, then go through decoded so that size and
 * depth values can be checked. One test feeds the depth map on to the make subcommand.
 */
#include "alz/text_command.h"

#include <gtest/gtest.h>

#include "image/decode.h"
#include "support/fixtures.h"
#include "alz/in_process.h"

namespace {

using testing_support::TempDir;

alz_test::Ran alz_text(const std::vector<std::string>& words) {
  std::vector<std::string> all = {"text"};
  all.insert(all.end(), words.begin(), words.end());
  return alz_test::run_in_process(all);
}

// Returns an empty map after a failed decode; the failure is recorded with EXPECT because ASSERT
// works only in functions returning void.
image::DepthMap decoded(const std::string& bytes) {
  const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  auto picture = image::read_depth(data);
  EXPECT_TRUE(picture.ok()) << (picture.ok() ? "" : picture.error().reason);
  return picture.ok() ? picture.value() : image::DepthMap{};
}

TEST(TextCommand, WritesASixteenBitDepthMapToAFileOrStandardOutput) {
  TempDir dir;
  const auto file = alz_text({"HELLO", "-o", dir.file("hello.png"), "--profile", "round"});
  ASSERT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(file.err, "");
  const auto picture = decoded(testing_support::read_text(dir.file("hello.png")));
  EXPECT_EQ(picture.width, 1280u);
  EXPECT_EQ(picture.height, 720u);
  EXPECT_EQ(picture.input_bits, 16u);
  // The text reaches the full 16-bit height, while the first pixel lies off the letters and stays
  // at 0.
  EXPECT_EQ(*std::max_element(picture.values.begin(), picture.values.end()), 65535);
  EXPECT_EQ(picture.values.front(), 0);

  const auto piped = alz_text({"HELLO", "-o", "-", "--profile", "round"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, testing_support::read_text(dir.file("hello.png")));
}

TEST(TextCommand, ItsDepthMapMakesAStereogram) {
  TempDir dir;
  ASSERT_EQ(alz_text({"HELLO", "-o", dir.file("hello.png"), "--width", "640", "--height", "240"}).status, 0);
  std::ostringstream out, err;
  const int status = alz::run({"alz", "make", dir.file("hello.png"), "-o", dir.file("stereo.png"), "-q"},
                              alz::Streams{out, err, false});
  EXPECT_EQ(status, 0) << err.str();
  const auto stereo = decoded(testing_support::read_text(dir.file("stereo.png")));
  EXPECT_EQ(stereo.width, 640u);
  EXPECT_EQ(stereo.height, 240u);
}

TEST(TextCommand, SizeWidthHeightAndMarginShapeTheFrame) {
  struct Case {
    std::vector<std::string> words;
    std::uint32_t width, height;
  };
  // An explicit frame wins over the letter size: 40-pixel text in a 500 x 150 frame still gives
  // 500 x 150.
  const Case cases[] = {
      {{"--width", "300", "--height", "200"}, 300, 200},
      {{"--size", "40", "--width", "500", "--height", "150"}, 500, 150},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {"Ab\ncd", "-o", "-"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const auto run = alz_text(words);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto picture = decoded(run.out);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
  }
  // A size alone: the ink plus the margins.
  const auto run = alz_text({"I", "-o", "-", "--size", "100", "--margin", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto picture = decoded(run.out);
  // A capital "I" of the default font is about 0.729 em tall and 0.184 em wide, so 72.9 by 18.4
  // pixels at size 100 with no margin; 2 pixels allow for the edges.
  EXPECT_NEAR(picture.height, 73, 2);
  EXPECT_NEAR(picture.width, 19, 2);
}

TEST(TextCommand, BackslashNBreaksLines) {
  EXPECT_EQ(alz::unescape_lines(R"(one\ntwo)"), "one\ntwo");
  // The doubled backslash becomes one and uses up the pair, so the n after it stays a letter; the
  // unknown \c and the backslash at the end pass unchanged.
  EXPECT_EQ(alz::unescape_lines(R"(a\\nb\c\)"), R"(a\nb\c\)");
  const auto escaped = alz_text({R"(Ab\ncd)", "-o", "-", "--size", "30"});
  const auto real = alz_text({"Ab\ncd", "-o", "-", "--size", "30"});
  ASSERT_EQ(real.status, 0) << real.err;
  EXPECT_EQ(escaped.out, real.out);
}

TEST(TextCommand, APgmNameGivesAPgm) {
  TempDir dir;
  ASSERT_EQ(alz_text({"Hi", "-o", dir.file("hi.pgm"), "--width", "64", "--height", "32", "--margin", "2"}).status, 0);
  const std::string bytes = testing_support::read_text(dir.file("hi.pgm"));
  // The three header lines take 3 + 6 + 6 = 15 characters.
  EXPECT_EQ(bytes.substr(0, 15), "P5\n64 32\n65535\n");
}

TEST(TextCommand, ProblemsNameTheirCauseAndWriteNothing) {
  TempDir dir;
  testing_support::write_file(dir.file("words.ttf"), {'n', 'o', ' ', 'f', 'o', 'n', 't'});
  const std::string out = dir.file("out.png");
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string message;  // empty: only the status is checked
  };
  // Status 1 is for text, fonts or layouts that fail while running, 2 for words refused as wrong
  // usage. The byte position counts from 1, so the 0xFF after "a" is byte 2, and a width of 40
  // less two margins of 20 leaves 0 pixels.
  const Case cases[] = {
      {{"a\xFF", "-o", out}, 1, "alz: text: the text is not valid UTF-8 (at byte 2)\n"},
      {{"", "-o", out}, 1, "alz: text: the text is empty\n"},
      {{" ", "-o", out}, 1, "alz: text: the text has no visible glyphs\n"},
      {{"x", "-o", out, "--font", dir.file("words.ttf")}, 1,
       "alz: " + dir.file("words.ttf") + ": not a font file that FreeType reads\n"},
      {{"x", "-o", out, "--font", dir.file("none.ttf")}, 1,
       "alz: " + dir.file("none.ttf") + ": No such file or directory\n"},
      {{"x", "-o", out, "--width", "40", "--margin", "20"}, 1, "alz: text: the margins leave no room in the frame\n"},
      {{"x", "-o", out, "--profile", "wavy"}, 2, ""},
      {{"x", "-o", out, "--width", "0"}, 2, ""},
      {{"x"}, 2, ""},
  };
  for (const auto& c : cases) {
    const auto run = alz_text(c.words);
    EXPECT_EQ(run.status, c.status) << c.words[0];
    if (!c.message.empty()) {
      EXPECT_EQ(run.err, c.message);
    }
    // The cases share one path, so a file left by an earlier case would show up here too.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.words[0];
  }
}

}  // namespace
