// What every alz command protects, through the built alz: an output that is the
// file standard input reads is refused and left as it was; a run that cannot start
// the threads it asks for makes the same files on those it has; a run out of memory
// ends with a message and status 1, the files there before as they were and no
// temporary left.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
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
  fs::create_hard_link(dir.path() / "in.png", dir.path() / "other-name.png");
  fs::create_symlink("s.png", dir.path() / "link.png");
  struct Case {
    std::vector<std::string> words;
    std::string file;   // the output
    std::string input{};  // standard input's file, by another name when given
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
      // The file, not its name: another hard link, a symbolic link.
      {{"make", "-", "-o", "other-name.png"}, "other-name.png", "in.png"},
      {{"reveal", "-", "-o", "link.png"}, "link.png", "s.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(alz_test::joined(c.words));
    const auto before = read_file(dir.path() / c.file);
    const auto run = alz_reading(dir.path(), c.words, dir.path() / (c.input.empty() ? c.file : c.input));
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

// A user who may start no more threads than the run has (none, or a few): every
// thread that cannot start leaves its share to those there are, down to the calling
// thread alone, and the run writes what it writes with every thread it asks for. A
// batch of pictures on -j 4 among them.
TEST(AlzProtections, ThreadsThatCannotStartLeaveTheirWorkToTheOthers) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  write_file(dir.path() / "a.png", alz_test::depth_file(alz_test::Kind::grey8, 400, 300, alz_test::steps));
  write_file(dir.path() / "b.png", alz_test::depth_file(alz_test::Kind::grey16, 320, 200, alz_test::steps));
  write_file(dir.path() / "c.png", alz_test::depth_file(alz_test::Kind::grey8, 640, 90, alz_test::steps));
  ASSERT_EQ(alz(dir.path(), {"make", "a.png", "-o", "s.png", "-q", "--period", "60"}).status, 0);
  for (const char* name : {"a.png", "b.png", "c.png", "s.png"}) fs::permissions(dir.path() / name, fs::perms::all);
  // OUT stands for the run's output in a folder of its own.
  const std::vector<std::vector<std::string>> commands = {
      {"make", "a.png", "b.png", "c.png", "-o", "OUT/", "-q", "-j", "4"},
      {"make", "a.png", "-o", "OUT/s.png", "-q", "-j", "4"},
      {"reveal", "s.png", "-o", "OUT/d.png", "-q", "-j", "4"},
      {"view", "s.png", "-o", "OUT/v.png"},
      {"convert", "a.png", "OUT/c.png"},
      {"anim", "a.png", "a.png", "-o", "OUT/m.gif", "--period", "60"},
      {"text", "DEEP", "--width", "300", "--height", "120", "-o", "OUT/t.png"},
  };
  const auto run = [&](std::vector<std::string> words, const std::string& out, std::optional<rlim_t> limit) {
    fs::create_directory(dir.path() / out);
    fs::permissions(dir.path() / out, fs::perms::all);
    for (auto& word : words) {
      if (word.rfind("OUT/", 0) == 0) word = out + word.substr(3);
    }
    words.insert(words.begin(), ALZ_BINARY);
    e2e::Launch launch(std::move(words), dir.path());
    launch.as_ordinary_user = true;
    launch.process_limit = limit;
    return e2e::run_program(launch);
  };
#if defined(__SANITIZE_ADDRESS__)
  // The leak check at exit runs on a thread of its own, which cannot start either.
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
#endif
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string free_out = "free" + std::to_string(i);
    const auto unbound = run(commands[i], free_out, std::nullopt);
    ASSERT_EQ(unbound.status, 0) << alz_test::joined(commands[i]) << e2e::describe(unbound);
    const auto expected = snapshot(dir.path() / free_out);
    ASSERT_FALSE(expected.empty());
    // The run itself is one of the user's processes: 1 lets no thread start.
    for (const rlim_t limit : {rlim_t{1}, rlim_t{3}}) {
      const std::string out = "bound" + std::to_string(i) + "-" + std::to_string(limit);
      SCOPED_TRACE(alz_test::joined(commands[i]) + "with " + std::to_string(limit) + " processes");
      const auto bound = run(commands[i], out, limit);
      EXPECT_TRUE(bound.exited) << e2e::describe(bound);
      EXPECT_EQ(bound.status, 0) << e2e::describe(bound);
      EXPECT_TRUE(snapshot(dir.path() / out) == expected) << "the files differ from those made with every thread";
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  ::unsetenv("ASAN_OPTIONS");
#endif
}

// Under an address space just above what alz needs to start (found by running it
// under smaller and smaller limits), every command fails cleanly on a picture it has
// no room for, saying so.
TEST(AlzProtections, NoRoomForThePictureEndsTheRunWithItsReason) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves its shadow memory up front, past any such limit";
#endif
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
      const auto run = start(high + extra, words);
      expect_clean_failure(run);
      EXPECT_NE(run.err.find(": not enough memory"), std::string::npos) << run.err;
      EXPECT_EQ(snapshot(dir.path()), before);
    }
  }
}

}  // namespace
