/*
 * Runs the mesh command inside the test process and judges it by its exit status, its messages and
 * the pictures it writes. The tests write small models into a temporary directory, pass
 * command-line words through one helper, and decode the resulting PNG into a depth map to look at
 * single pixels. They cover output to a file, to standard output and as numbered turntable frames,
 * the options that turn the model, and the refusals, which must leave no output behind.
 */
#include "alz/mesh_command.h"

#include <gtest/gtest.h>

#include "image/decode.h"
#include "shapes.h"
#include "support/fixtures.h"
#include "alz/in_process.h"

namespace {

using testing_support::TempDir;

// Puts the word mesh before the given words and runs the command in this process, so a test gets
// the status, the output and the error text without starting a program.
alz_test::Ran alz_mesh(const std::vector<std::string>& words) {
  std::vector<std::string> all = {"mesh"};
  all.insert(all.end(), words.begin(), words.end());
  return alz_test::run_in_process(all);
}

// Decodes the bytes of a picture. A failure is recorded with its reason and a default DepthMap is
// returned, so the calling test goes on to its own checks.
image::DepthMap decoded(const std::string& bytes) {
  const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  auto picture = image::read_depth(data);
  EXPECT_TRUE(picture.ok()) << (picture.ok() ? "" : picture.error().reason);
  return picture.ok() ? picture.value() : image::DepthMap{};
}

// The default frame is 1280 x 720. Values are stored row by row, so 360 * 1280 + x is column x of
// the middle row.
TEST(MeshCommand, DrawsAModelFileToAFileOrStandardOutput) {
  TempDir dir;
  testing_support::write_file(dir.file("cube.stl"), mesh_test::to_stl_binary(mesh_test::cube()));
  const auto file = alz_mesh({dir.file("cube.stl"), "-o", dir.file("cube.png")});
  ASSERT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(file.err, "");
  const auto picture = decoded(testing_support::read_text(dir.file("cube.png")));
  ASSERT_EQ(picture.width, 1280u);
  ASSERT_EQ(picture.height, 720u);
  EXPECT_EQ(picture.input_bits, 16u);
  // The front face: a white square 656 pixels high in the middle.
  EXPECT_EQ(picture.values[360 * 1280 + 640], 65535);
  // The square starts at (1280 - 656) / 2 = 312, so column 311 is still background and 312 is
  // already fully white, with no grey edge between them.
  EXPECT_EQ(picture.values[360 * 1280 + 311], 0);
  EXPECT_EQ(picture.values[360 * 1280 + 312], 65535);

  // The output name - means standard output. The bytes must equal those of the file, so both ways
  // have to write the same PNG.
  const auto piped = alz_mesh({dir.file("cube.stl"), "-o", "-"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, testing_support::read_text(dir.file("cube.png")));
}

TEST(MeshCommand, ViewsAnglesAndPerspectiveChangeThePicture) {
  TempDir dir;
  // A cube with a knob on its front.
  auto model = mesh_test::cube();
  // The knob has half-size 0.25 and its centre at z = 1.25, so it spans z = 1 to 1.5 and stands on
  // the cube's front face at z = 1.
  for (const auto& t : mesh_test::cube(0.25, {0, 0, 1.25})) model.push_back(t);
  testing_support::write_file(dir.file("knob.obj"), mesh_test::bytes_of(mesh_test::to_obj(model)));
  // 100 x 100 without a margin keeps the pixel positions easy to work out: index y * 100 + x, with
  // the centre at 50 * 100 + 50.
  const std::vector<std::string> base = {dir.file("knob.obj"), "-o", "-", "--width", "100", "--height", "100",
                                         "--margin", "0"};
  // Adds options to the base words, draws to standard output and decodes the result, so the
  // pictures compared differ in nothing but those options.
  const auto picture = [&](std::vector<std::string> more) {
    std::vector<std::string> words = base;
    words.insert(words.end(), more.begin(), more.end());
    const auto run = alz_mesh(words);
    EXPECT_EQ(run.status, 0) << run.err;
    return decoded(run.out);
  };
  const auto front = picture({});
  EXPECT_EQ(front.values[50 * 100 + 50], 65535);  // the knob, nearest
  // Column 10 shows the cube's face, which lies behind the knob's and so must be darker than
  // white.
  EXPECT_LT(front.values[50 * 100 + 10], 65535);
  // From behind the back face is flat and nearest everywhere.
  const auto back = picture({"--view", "back"});
  EXPECT_EQ(back.values[50 * 100 + 10], 65535);
  // Turned half round, the front is the back.
  EXPECT_EQ(picture({"--yaw", "180"}).values, back.values);
  // From the top the knob is at the bottom; pitched down by 90 the same.
  const auto top = picture({"--view", "top"});
  EXPECT_EQ(top.values[5 * 100 + 50] != 0, true);
  // Seen from the top the model is 2.5 units tall at 40 pixels a unit: the cube fills the rows 0
  // to 79 and the knob the rows 80 to 99, in the columns 40 to 59. So in row 97 column 20 is
  // background and column 50 is the knob.
  EXPECT_EQ(top.values[97 * 100 + 20], 0);
  EXPECT_EQ(top.values[97 * 100 + 50] != 0, true);
  EXPECT_EQ(picture({"--pitch", "-90"}).values, top.values);
  EXPECT_NE(picture({"--perspective", "40"}).values, front.values);
}

// The output name is a directory here, and the frames are numbered from 000 with three digits.
TEST(MeshCommand, ATurntableWritesNumberedFrames) {
  TempDir dir;
  testing_support::write_file(dir.file("bar.ply"), mesh_test::bytes_of(mesh_test::to_ply_ascii(mesh_test::box(1, 0.3, 0.3))));
  const std::string out = dir.file("frames");
  const auto run = alz_mesh({dir.file("bar.ply"), "-o", out, "--turntable", "4", "--width", "80", "--height", "60", "--margin", "4"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testing_support::files_in(out),
            (std::vector<std::string>{"frame-000.png", "frame-001.png", "frame-002.png", "frame-003.png"}));
  const auto first = decoded(testing_support::read_text(out + "/frame-000.png"));
  const auto second = decoded(testing_support::read_text(out + "/frame-001.png"));
  EXPECT_EQ(first.width, 80u);
  EXPECT_EQ(first.height, 60u);
  // Four frames make a quarter turn each, so the long bar is seen from the side in the first and
  // end on in the second. Equal pictures would mean that the model did not turn.
  EXPECT_NE(first.values, second.values);
}

// Status 1 stands for a problem with the model or its drawing, and its message starts with the
// model's path. Status 2 stands for words that make no valid command.
TEST(MeshCommand, ProblemsNameTheModelAndWriteNothing) {
  TempDir dir;
  testing_support::write_file(dir.file("empty.obj"), {});
  testing_support::write_file(dir.file("words.obj"), mesh_test::bytes_of("just words\n"));
  testing_support::write_file(dir.file("cube.obj"), mesh_test::bytes_of(mesh_test::to_obj(mesh_test::cube())));
  const std::string out = dir.file("out.png"), frames = dir.file("frames");
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string message;  // empty: only the status is checked
  };
  // A margin of 400 on both sides needs 800 pixels, more than the default height of 720. This
  // shows up only when drawing, so it has status 1, while a view or an angle out of range has
  // status 2.
  const Case cases[] = {
      {{dir.file("empty.obj"), "-o", out}, 1, "alz: " + dir.file("empty.obj") + ": the model file is empty\n"},
      {{dir.file("words.obj"), "-o", out}, 1, ""},
      {{dir.file("none.obj"), "-o", out}, 1, "alz: " + dir.file("none.obj") + ": No such file or directory\n"},
      {{dir.file("empty.obj"), "-o", frames, "--turntable", "3"}, 1, ""},
      {{dir.file("cube.obj"), "-o", out, "--margin", "400"}, 1,
       "alz: " + dir.file("cube.obj") + ": the margins leave no room in the frame\n"},
      {{dir.file("cube.obj"), "-o", "-", "--turntable", "3"}, 2,
       "alz: a turntable needs an output directory, not standard output\n"},
      {{dir.file("cube.obj"), "-o", out, "--view", "under"}, 2, ""},
      {{dir.file("cube.obj"), "-o", out, "--perspective", "180"}, 2, ""},
      {{dir.file("cube.obj"), "-o", out, "--turntable", "0"}, 2, ""},
  };
  for (const auto& c : cases) {
    const auto run = alz_mesh(c.words);
    EXPECT_EQ(run.status, c.status) << c.words[0] << ' ' << c.words.back();
    if (!c.message.empty()) {
      EXPECT_EQ(run.err, c.message);
    }
    // rfind with position 0 tests whether the text starts with the prefix. For status 2 the prefix
    // is empty, so the check always holds.
    EXPECT_EQ(run.err.rfind(c.status == 1 ? "alz: " + c.words[0] + ": " : "", 0), 0u) << run.err;
    // Neither path is created by the test itself, so finding one means that a refused run left
    // something behind. Both are checked for each row, whichever of them it names.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(frames));
  }
  // The output never replaces the model.
  const auto self = alz_mesh({dir.file("cube.obj"), "-o", dir.file("cube.obj")});
  EXPECT_EQ(self.status, 1);
  EXPECT_EQ(self.err, "alz: " + dir.file("cube.obj") + ": the output " + dir.file("cube.obj") + " is the input\n");
}

}  // namespace
