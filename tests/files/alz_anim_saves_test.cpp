// alz anim's GIF, streamed to its file as it is made, run as a process: it is saved
// by the same rules as every other output. A file the user may not write is kept,
// a link stays a link and its file takes the GIF, and a file with other names is
// written in place.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch.h"
#include "support/process.h"

namespace {

using namespace files_testing;
using testing_support::describe;
using testing_support::Launch;
using testing_support::Outcome;
using testing_support::run_program;
using testing_support::Running;

const std::string kAlz = ALZ_BINARY;

/// A small depth frame as a binary PGM: a band whose depth moves with `frame`.
Bytes depth_frame(unsigned frame) {
  constexpr unsigned kWidth = 64;
  constexpr unsigned kHeight = 32;
  const std::string header = "P5\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  Bytes bytes(header.begin(), header.end());
  for (unsigned y = 0; y < kHeight; ++y) {
    for (unsigned x = 0; x < kWidth; ++x) {
      bytes.push_back(x > 10 && x < 50 ? static_cast<std::uint8_t>(((x + frame * 5) % 64) * 3) : 0);
    }
  }
  return bytes;
}

class AlzAnimSaveTest : public testing::Test {
 protected:
  void SetUp() override {
    put_file(dir_.path() / "d1.pgm", depth_frame(0));
    put_file(dir_.path() / "d2.pgm", depth_frame(1));
    fs::create_directory(dir_.path() / "gifs");
    // What a run writes, made once where nothing is in the way.
    const Outcome e = run_program(anim_to("gifs/expected.gif"));
    ASSERT_TRUE(e.exited && e.status == 0) << describe(e);
    expected_ = *contents(dir_.path() / "gifs/expected.gif");
    fs::remove(dir_.path() / "gifs/expected.gif");
    ASSERT_GT(expected_.size(), old_.size() / 2);
  }

  /// alz anim d1.pgm d2.pgm -o OUTPUT in the scratch directory.
  Launch anim_to(const std::string& output) const {
    return {{kAlz, "anim", "d1.pgm", "d2.pgm", "-o", output, "--period", "20"}, dir_.path()};
  }

  Scratch dir_;
  Bytes expected_;
  const Bytes old_ = some_bytes(3000, 9);
};

// When the tests run as the superuser the file is the superuser's and the run is
// nobody's; otherwise the file is the user's own, which without write permission is
// refused just the same.
TEST_F(AlzAnimSaveTest, FileTheUserMayNotWriteIsKept) {
  put_file(dir_.path() / "out.gif", old_, 0444);
  const struct stat before = entry(dir_.path() / "out.gif");
  Launch launch = anim_to("out.gif");
  launch.as_ordinary_user = true;
  const Outcome e = run_program(launch);
  ASSERT_TRUE(e.exited) << describe(e);
  EXPECT_NE(e.status, 0);
  EXPECT_EQ(e.err, "alz: cannot write out.gif: " + std::make_error_code(std::errc::permission_denied).message() + "\n");
  const struct stat after = entry(dir_.path() / "out.gif");
  expect_same_entry(after, before);
  EXPECT_EQ(contents(dir_.path() / "out.gif"), old_);
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"d1.pgm", "d2.pgm", "gifs", "out.gif"}));
  EXPECT_TRUE(names_in(dir_.path() / "gifs").empty());
}

// The GIF reaches the file the output's name leads to, whichever way it leads there.
TEST_F(AlzAnimSaveTest, OutputsThatMustKeepWhatTheirNameMeans) {
  const struct {
    const char* name;
    bool symlink;    // out.gif is a link to gifs/real.gif
    bool hard_link;  // out.gif is also gifs/real.gif
  } cases[] = {{"SymbolicLink", true, false}, {"HardLink", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir_.path() / "out.gif";
    const fs::path real = dir_.path() / "gifs/real.gif";
    fs::remove(out);
    put_file(real, old_, 0640);
    if (c.symlink) fs::create_symlink("gifs/real.gif", out);
    if (c.hard_link) fs::create_hard_link(real, out);
    const ino_t inode = entry(real).st_ino;

    const Outcome e = run_program(anim_to("out.gif"));
    ASSERT_TRUE(e.exited && e.status == 0) << describe(e);
    EXPECT_EQ(fs::is_symlink(out), c.symlink);
    EXPECT_EQ(contents(real), expected_);
    EXPECT_EQ(contents(out), expected_);
    EXPECT_EQ(entry(real).st_mode & 07777, 0640u);
    // A hard-linked file keeps its inode, written in place; a link's target is replaced.
    if (c.hard_link) {
      EXPECT_EQ(entry(real).st_ino, inode);
      EXPECT_EQ(entry(real).st_nlink, 2u);
    } else {
      EXPECT_NE(entry(real).st_ino, inode);
    }
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"d1.pgm", "d2.pgm", "gifs", "out.gif"}));
    EXPECT_EQ(names_in(dir_.path() / "gifs"), std::vector<std::string>{"real.gif"});
    fs::remove(real);
  }
}

}  // namespace
