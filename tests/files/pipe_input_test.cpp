// A depth picture read from a pipe: `cat sphere.pcx | alzura /dev/stdin out.pcx 50 0`
// saves the same bytes as the run that names the file. The program checks a picture
// and then loads it; from a pipe both must see the same bytes, read once.
#include <gtest/gtest.h>

#include <string>

#include "process.h"
#include "scratch.h"

namespace {

using namespace files_testing;

const std::string kAlzura = ALZURA_BINARY;
const fs::path kSphere = fs::path(SOURCE_DIR) / "samples" / "sphere.pcx";

TEST(PipeInputTest, DepthPictureFromAPipeGivesTheSameFile) {
  Scratch named, piped;
  const Ended by_name = run({{kAlzura, kSphere.string(), "out.pcx", "50", "0"}, named.path()});
  ASSERT_TRUE(by_name.exited && by_name.status == 0) << by_name.describe();

  const Ended by_pipe = run(
      {{"/bin/sh", "-c", "cat \"$1\" | \"$2\" /dev/stdin out.pcx 50 0", "sh", kSphere.string(), kAlzura},
       piped.path()});
  ASSERT_TRUE(by_pipe.exited) << by_pipe.describe();
  EXPECT_EQ(by_pipe.status, 0) << by_pipe.describe();
  EXPECT_EQ(by_pipe.out, by_name.out);
  const auto expected = contents(named.path() / "out.pcx");
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(contents(piped.path() / "out.pcx"), expected);
}

}  // namespace
