// Whether an open file, standard input among them, is the file a name leads to.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "files/files.h"
#include "scratch.h"

namespace {

using namespace files_testing;

class IdentityTest : public testing::Test {
 protected:
  void SetUp() override {
    put_file(dir_.file("in"), some_bytes(100, 1));
    put_file(dir_.file("other"), some_bytes(100, 1));  // the same bytes, another file
    fs::create_hard_link(dir_.file("in"), dir_.file("second-name"));
    fs::create_symlink("in", dir_.path() / "link");
    fs::create_symlink("missing", dir_.path() / "dangling");
  }
  Scratch dir_;
};

TEST_F(IdentityTest, OpenRegularFileAgainstNames) {
  const int fd = ::open(dir_.file("in").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const struct {
    std::string path;
    bool same;
  } cases[] = {
      {dir_.file("in"), true},
      {dir_.file("second-name"), true},  // the same inode by another name
      {dir_.file("link"), true},         // a link leads to it
      {(dir_.path() / "." / "in").string(), true},
      {dir_.file("other"), false},
      {dir_.file("missing"), false},
      {dir_.file("dangling"), false},
      {dir_.path().string(), false},  // a directory
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(files::descriptor_is_file(fd, c.path), c.same) << c.path;
  ::close(fd);
  EXPECT_FALSE(files::descriptor_is_file(fd, dir_.file("in"))) << "a closed descriptor";
  EXPECT_FALSE(files::descriptor_is_file(-1, dir_.file("in")));
}

// Only regular files count: two openings of /dev/null or of a pipe are not an input
// overwritten by an output.
TEST_F(IdentityTest, OtherKindsOfFileAreNeverTheOutput) {
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  EXPECT_FALSE(files::descriptor_is_file(null, "/dev/null"));
  ::close(null);
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  EXPECT_FALSE(files::descriptor_is_file(pipe_ends[0], "/proc/self/fd/" + std::to_string(pipe_ends[0])));
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// Standard input itself, in a child whose descriptor 0 is set up for each case.
TEST_F(IdentityTest, StandardInput) {
  const struct {
    const char* name;
    const char* input;  // opened as standard input; nullptr: closed
    bool same;
  } cases[] = {{"the output", "in", true}, {"another file", "other", false}, {"closed", nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildEnd end = in_child([&]() -> std::string {
      ::close(0);
      if (c.input != nullptr && ::open(dir_.file(c.input).c_str(), O_RDONLY) != 0) return "cannot open the input";
      if (files::standard_input_is(dir_.file("second-name")) != c.same) return "wrong answer";
      return {};
    });
    EXPECT_TRUE(end.ok()) << end.describe();
  }
}

}  // namespace
