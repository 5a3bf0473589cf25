// The commands registered beside make, convert, anim and reveal, run through the
// built alz: text piped into make, a model written by the test, and the views of a
// stereogram alz made; and the top-level help that names them.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "alz/pictures.h"
#include "alz/run_alz.h"
#include "image/decode.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using alz_test::alz;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Runs the built program in `dir` with `input` piped to its standard input, which the shared alz()
// calls in the other tests do without. The program's own path goes in front of the words, so
// callers pass only the subcommand and its options, and relative names such as x.png resolve
// inside `dir`.
e2e::Outcome alz_with_input(const fs::path& dir, std::vector<std::string> words, std::string input) {
  words.insert(words.begin(), ALZ_BINARY);
  e2e::Launch launch(std::move(words), dir);
  launch.input = std::move(input);
  return e2e::run_program(launch);
}

TEST(AlzCommands, HelpNamesEveryCommandAndTheFormatsRead) {
  TempDir dir;
  const auto out = alz(dir.path(), {"--help"});
  ASSERT_EQ(out.status, 0) << e2e::describe(out);
  for (const char* command : {"make", "convert", "anim", "reveal", "view", "text", "mesh"}) {
    // A command counts only when it starts a help line, indented by two spaces and followed by a
    // space. The same word inside a sentence of the help would not match.
    EXPECT_NE(out.out.find(std::string("\n  ") + command + " "), std::string::npos) << command << "\n" << out.out;
  }
  EXPECT_NE(out.out.find("PNG, JPEG, WebP, TIFF, PNM or PCX"), std::string::npos) << out.out;
  for (const char* command : {"view", "text", "mesh"}) {
    const auto help = alz(dir.path(), {command, "--help"});
    EXPECT_EQ(help.status, 0) << command << e2e::describe(help);
    EXPECT_NE(help.out.find("-o,--output"), std::string::npos) << command << help.out;
  }
}

// Follows one depth map through the whole chain: text writes it to standard output, make reads
// those bytes from standard input, and reveal recovers the depth from the stereogram and compares
// it with the same bytes saved as t.png.
TEST(AlzCommands, TextOnStandardOutputMakesAStereogramFromStandardInput) {
  TempDir dir;
  const auto text = alz(dir.path(), {"text", "HELLO", "--width", "320", "--height", "120", "-o", "-"});
  ASSERT_EQ(text.status, 0) << e2e::describe(text);
  // A PNG signature alone takes 8 bytes, so anything longer holds more than the signature. The
  // assertion also keeps the substr below within range.
  ASSERT_GT(text.out.size(), 8u);
  // The signature's first byte is not a letter, so the name is read from offset 1.
  EXPECT_EQ(text.out.substr(1, 3), "PNG");
  // The depth map holds raised letters on a black ground.
  const std::vector<std::uint8_t> depth_bytes(text.out.begin(), text.out.end());
  auto depth = alz::read_depth(depth_bytes, 255);
  ASSERT_TRUE(depth.ok()) << depth.reason();
  const auto& levels = depth.value().levels;
  ASSERT_EQ(levels.width(), 320u);
  ASSERT_EQ(levels.height(), 120u);
  // Index 0 is the top left pixel, which the letters must leave as ground.
  EXPECT_EQ(levels.at(0), 0u);
  unsigned highest = 0;
  // Levels are stored row by row, so this walks all 38400 pixels. Together with the zero in the
  // corner, a highest level of 255 shows that the map spans the full range asked of read_depth.
  for (std::size_t i = 0; i < std::size_t{320} * 120; ++i) highest = std::max(highest, unsigned{levels.at(i)});
  EXPECT_EQ(highest, 255u);

  const auto made = alz_with_input(dir.path(), {"make", "-", "-o", "x.png", "-q"}, text.out);
  ASSERT_EQ(made.status, 0) << e2e::describe(made);
  auto stereo = alz::read_indexed(read_file(dir.path() / "x.png"));
  ASSERT_TRUE(stereo.ok()) << stereo.reason();
  EXPECT_EQ(stereo.value().width, 320u);
  EXPECT_EQ(stereo.value().height, 120u);
  // What it hides comes back: the letters stand out where the text said they do.
  write_file(dir.path() / "t.png", depth_bytes);
  // The comparison is expected on standard error even with -q, since the checks below read their
  // figures from that text.
  const auto compared = alz(dir.path(), {"reveal", "x.png", "-o", "d.png", "--compare", "t.png", "-q"});
  ASSERT_EQ(compared.status, 0) << e2e::describe(compared);
  EXPECT_NE(compared.err.find("compared with t.png"), std::string::npos) << compared.err;
  // Away from the letters' edges the depth reads back as the text gave it.
  std::smatch away;
  // The match keeps iterators into compared.err rather than a copy, so that string has to outlive
  // `away`. Group 1 is the share of exact pixels.
  ASSERT_TRUE(std::regex_search(compared.err, away, std::regex(R"(away from depth edges: \d+ pixels: exact ([0-9.]+) %)")))
      << compared.err;
  // The captured figure is already a percentage, so the floor is 99.0 and not 0.99.
  EXPECT_GE(std::stod(away[1].str()), 99.0) << compared.err;
}

// A cube of side 2 about the origin, as an OBJ.
const char* kCube =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 4 8 7\nf 4 7 3\nf 1 5 8\nf 1 8 4\nf 2 3 7\nf 2 7 6\n";

TEST(AlzCommands, MeshOfAModelAndItsTurntable) {
  TempDir dir;
  const std::string cube = kCube;
  write_file(dir.path() / "cube.obj", std::vector<std::uint8_t>(cube.begin(), cube.end()));
  // The picture is twice as wide as it is high, so a square face cannot fill it and ground remains
  // at the sides.
  const auto out = alz(dir.path(), {"mesh", "cube.obj", "--width", "200", "--height", "100", "-o", "cube.png"});
  ASSERT_EQ(out.status, 0) << e2e::describe(out);
  auto depth = alz::read_depth(read_file(dir.path() / "cube.png"), 65535, true);
  ASSERT_TRUE(depth.ok()) << depth.reason();
  const auto& levels = depth.value().levels;
  ASSERT_EQ(levels.width(), 200u);
  ASSERT_EQ(levels.height(), 100u);
  // The front face, square and flat, in the middle; the ground black at the corners.
  EXPECT_EQ(levels.at(0), 0u);
  EXPECT_GT(levels.at(50 * 200 + 100), 0u);
  // Index 50 * 200 + 100 is pixel (100, 50), the centre, and 40 * 200 + 90 is pixel (90, 40), up
  // and to the left of it. Equal levels at both mean the face is seen straight on, because a
  // tilted one would change depth between them.
  EXPECT_EQ(levels.at(50 * 200 + 100), levels.at(40 * 200 + 90));

  // With --turntable the -o word names a directory instead of a picture. Its frames are numbered
  // from 000 with three digits, so four frames end at frame-003.png.
  const auto turntable = alz(dir.path(), {"mesh", "cube.obj", "--width", "64", "--height", "48", "--margin", "4", "--turntable", "4",
                                          "-o", "frames"});
  ASSERT_EQ(turntable.status, 0) << e2e::describe(turntable);
  for (const char* frame : {"frame-000.png", "frame-001.png", "frame-002.png", "frame-003.png"}) {
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "frames" / frame)) << frame;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "frames" / "frame-004.png"));

  // A turntable that fails leaves a directory as it was (here at its third frame's
  // name, a directory), and removes one it made (here where no file can be written,
  // under a file-size limit).
  fs::create_directory(dir.path() / "old");
  // Three bytes that no rendered frame could equal, so a frame left behind by the failed run would
  // show in the comparisons below.
  const std::vector<std::uint8_t> old{'o', 'l', 'd'};
  write_file(dir.path() / "old" / "frame-000.png", old);
  write_file(dir.path() / "old" / "frame-001.png", old);
  // The obstacle stands at the third name so that the run has two frames before it whose existing
  // files must come through unchanged.
  fs::create_directory(dir.path() / "old" / "frame-002.png");
  // Neither "new" nor "new/deeper" exists beforehand, so checking that "new" is gone covers both
  // levels of directory.
  for (const std::string output : {"old", "new/deeper"}) {
    e2e::Launch launch({ALZ_BINARY, "mesh", "cube.obj", "--width", "64", "--height", "48", "--margin", "4",
                        "--turntable", "4", "-o", output},
                       dir.path());
    // The limit is too low for even the first frame, which is why this run's error names
    // frame-000.png while the run into "old" stops at frame-002.png.
    if (output != "old") launch.file_size_limit = 16;
    const auto failed = e2e::run_program(launch);
    EXPECT_EQ(failed.status, 1) << e2e::describe(failed);
    EXPECT_NE(failed.err.find(output == "old" ? "frame-002.png" : "frame-000.png"), std::string::npos) << failed.err;
    // These checks run after both launches, so the second run is also held to leaving "old" alone.
    EXPECT_EQ(read_file(dir.path() / "old" / "frame-000.png"), old);
    EXPECT_EQ(read_file(dir.path() / "old" / "frame-001.png"), old);
    EXPECT_TRUE(fs::is_directory(dir.path() / "old" / "frame-002.png"));
    EXPECT_FALSE(fs::exists(dir.path() / "old" / "frame-003.png"));
    EXPECT_FALSE(fs::exists(dir.path() / "new"));
  }

  const auto bad = alz(dir.path(), {"mesh", "missing.obj", "-o", "m.png"});
  EXPECT_EQ(bad.status, 1) << e2e::describe(bad);
  // rfind with position 0 can match only at the very start, so this asks whether the message
  // begins with the program and the input's name.
  EXPECT_EQ(bad.err.rfind("alz: missing.obj: ", 0), 0u) << bad.err;
  EXPECT_FALSE(fs::exists(dir.path() / "m.png"));
}

TEST(AlzCommands, ViewsOfAStereogramAlzMade) {
  TempDir dir;
  const auto text = alz(dir.path(), {"text", "AB", "--width", "400", "--height", "160", "-o", "ab.png"});
  ASSERT_EQ(text.status, 0) << e2e::describe(text);
  ASSERT_EQ(alz(dir.path(), {"make", "ab.png", "-o", "s.png", "-q"}).status, 0);
  // One view option set and the file it writes. A width of 0 means the output is only checked for
  // being non-empty and is not decoded; otherwise the picture must have this width and the
  // stereogram's height of 160.
  struct Case {
    std::vector<std::string> words;
    std::string output;
    std::uint32_t width;
  };
  const std::vector<Case> cases = {
      {{"--anaglyph"}, "a.png", 400},
      {{"--relief"}, "r.png", 400},
      {{"--side-by-side", "--gap", "4"}, "p.png", 0},
      {{"--wiggle"}, "w.gif", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> words{"view", "s.png", "-o", c.output};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const auto out = alz(dir.path(), words);
    // A failed assertion leaves the whole test, so the GIF read after the loop is reached only
    // once every case has written its file.
    ASSERT_EQ(out.status, 0) << e2e::describe(out);
    const auto bytes = read_file(dir.path() / c.output);
    ASSERT_FALSE(bytes.empty());
    if (c.width != 0) {
      auto picture = alz::read_indexed(bytes);
      ASSERT_TRUE(picture.ok()) << picture.reason();
      EXPECT_EQ(picture.value().width, c.width);
      EXPECT_EQ(picture.value().height, 160u);
    }
  }
  const auto gif = read_file(dir.path() / "w.gif");
  // Only the three letters are compared, leaving the version digits that follow them in a GIF
  // header open.
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 3), "GIF");
  const auto bad = alz(dir.path(), {"view", "missing.png", "-o", "v.png"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.rfind("alz: missing.png: ", 0), 0u) << bad.err;
}

}  // namespace
