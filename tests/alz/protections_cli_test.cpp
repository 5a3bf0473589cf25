// What every alz command protects, through the built alz: an output that is the
// file standard input reads is refused and left as it was; a run that cannot start
// its threads or runs out of memory ends with a message and status 1, the files
// there before as they were and no temporary left.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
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

// The directory's names and bytes, for a check that a run left it as it was.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> snapshot(const fs::path& dir) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const auto& name : testing_support::files_in(dir)) files.emplace_back(name, read_file(dir / name));
  return files;
}

// Every line of a failed run's message is alz's, and it ended by itself.
void expect_clean_failure(const e2e::Outcome& run) {
  EXPECT_TRUE(run.exited) << e2e::describe(run);
  EXPECT_EQ(run.status, 1) << e2e::describe(run);
  std::istringstream lines(run.err);
  std::string line;
  while (std::getline(lines, line)) EXPECT_EQ(line.rfind("alz: ", 0), 0u) << run.err;
}

TEST(AlzProtections, AThreadThatCannotStartEndsTheRunWithItsReason) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  write_file(dir.path() / "in.png", alz_test::depth_file(alz_test::Kind::grey8, 400, 300, alz_test::steps));
  write_file(dir.path() / "out.png", std::vector<std::uint8_t>{'o', 'l', 'd'});
  fs::permissions(dir.path() / "out.png", fs::perms::all);
  const auto before = snapshot(dir.path());
  // The user may run no more processes than the one it is: no thread starts.
  e2e::Launch launch({ALZ_BINARY, "make", "in.png", "-o", "out.png", "-q", "-j", "4"}, dir.path());
  launch.as_ordinary_user = true;
  launch.process_limit = 1;
#if defined(__SANITIZE_ADDRESS__)
  // The leak check at exit runs on a thread of its own, which cannot start either.
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
#endif
  const auto run = e2e::run_program(launch);
#if defined(__SANITIZE_ADDRESS__)
  ::unsetenv("ASAN_OPTIONS");
#endif
  expect_clean_failure(run);
  EXPECT_EQ(run.err, "alz: make: cannot start threads\n");
  EXPECT_EQ(snapshot(dir.path()), before);
}

#if !defined(__SANITIZE_ADDRESS__)
// Under an address space just above what alz needs to start (found by running it
// under smaller and smaller limits), every command fails cleanly on a picture it has
// no room for. (Sanitizer builds reserve their shadow memory up front, so there
// these runs are left out.)
TEST(AlzProtections, NoRoomForThePictureEndsTheRunWithItsReason) {
  TempDir dir;
  const auto start = [&](rlim_t limit, std::vector<std::string> words) {
    words.insert(words.begin(), ALZ_BINARY);
    e2e::Launch launch(std::move(words), dir.path());
    launch.address_space_limit = limit;
    return e2e::run_program(launch);
  };
  rlim_t low = 1u << 20, high = rlim_t{4} << 30;
  ASSERT_EQ(start(high, {"--version"}).status, 0);
  while (high - low > (1u << 20)) {
    const rlim_t middle = low + (high - low) / 2;
    (start(middle, {"--version"}).status == 0 ? high : low) = middle;
  }
  ASSERT_EQ(alz(dir.path(), {"text", "DEEP", "--width", "12000", "--height", "9000", "-o", "big.png"}).status, 0);
  ASSERT_EQ(alz(dir.path(), {"make", "big.png", "-o", "s.png", "-q", "--period", "100"}).status, 0);
  for (const char* name : {"out.png", "out.mkv", "out.gif"}) {
    write_file(dir.path() / name, std::vector<std::uint8_t>{'o', 'l', 'd'});
  }
  const auto before = snapshot(dir.path());
  const std::vector<std::vector<std::string>> commands = {
      {"make", "big.png", "-o", "out.png", "-q", "-j", "4"},
      {"reveal", "s.png", "-o", "out.png", "-q", "-j", "4"},
      {"view", "s.png", "-o", "out.png"},
      {"convert", "big.png", "out.png"},
      {"text", "DEEP", "--width", "12000", "--height", "9000", "-o", "out.png"},
      {"anim", "big.png", "big.png", "-o", "out.mkv"},
      {"anim", "big.png", "big.png", "-o", "out.gif"},
  };
  for (const rlim_t extra : {rlim_t{4} << 20, rlim_t{16} << 20, rlim_t{64} << 20}) {
    for (const auto& words : commands) {
      SCOPED_TRACE(alz_test::joined(words) + "with " + std::to_string((high + extra) >> 20) + " MiB");
      expect_clean_failure(start(high + extra, words));
      EXPECT_EQ(snapshot(dir.path()), before);
    }
  }
}
#endif

}  // namespace
