// What every alz command protects, through the built alz: an output that is the
// file standard input reads is refused and left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "alz/inputs.h"
#include "alz/run_alz.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using alz_test::alz;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

e2e::Outcome alz_reading(const fs::path& dir, std::vector<std::string> words, const fs::path& input) {
  words.insert(words.begin(), ALZ_BINARY);
  e2e::Launch launch(std::move(words), dir);
  launch.input_file = input;
  return e2e::run_program(launch);
}

TEST(AlzProtections, AnOutputThatIsStandardInputIsRefusedAndKept) {
  TempDir dir;
  write_file(dir.path() / "in.png", alz_test::depth_file(alz_test::Kind::grey8, 200, 80, alz_test::steps));
  ASSERT_EQ(alz(dir.path(), {"make", "in.png", "-o", "s.png", "--period", "40", "-q"}).status, 0);
  fs::create_directory(dir.path() / "frames");
  fs::copy_file(dir.path() / "in.png", dir.path() / "frames" / "frame0001.png");
  fs::copy_file(dir.path() / "in.png", dir.path() / "d.gif");
  fs::copy_file(dir.path() / "in.png", dir.path() / "m.png");
  fs::copy_file(dir.path() / "in.png", dir.path() / "c.png");
  struct Case {
    std::vector<std::string> words;
    std::string file;  // standard input and the output
  };
  const std::vector<Case> cases = {
      {{"make", "-", "-o", "in.png"}, "in.png"},
      {{"reveal", "-", "-o", "s.png"}, "s.png"},
      {{"reveal", "s.png", "--compare", "-", "-o", "in.png"}, "in.png"},
      {{"convert", "-", "c.png"}, "c.png"},
      {{"view", "-", "-o", "s.png"}, "s.png"},
      {{"anim", "-", "-o", "d.gif"}, "d.gif"},
      {{"anim", "-", "-o", "frames/"}, "frames/frame0001.png"},
      {{"mesh", "-", "-o", "m.png"}, "m.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(alz_test::joined(c.words));
    const auto before = read_file(dir.path() / c.file);
    const auto run = alz_reading(dir.path(), c.words, dir.path() / c.file);
    EXPECT_EQ(run.status, 1) << e2e::describe(run);
    EXPECT_NE(run.err.find("the output " + c.file + " is standard input"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir.path() / c.file), before);
  }
  // A pipe, and a file that is not the output, are read as ever.
  const auto from_file = alz_reading(dir.path(), {"reveal", "-", "-o", "r.png", "-q"}, dir.path() / "s.png");
  EXPECT_EQ(from_file.status, 0) << e2e::describe(from_file);
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "r.png"));
}

}  // namespace
