// Numbers on alz's command line, through the built alz: a whole number is read in
// decimal whatever its leading zeros, a word that is not plain digits is a
// command-line error, and so is a real number that is not finite.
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

// A depth map and a stereogram of it, for the commands below.
class AlzNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir.path() / "in.png", alz_test::depth_file(alz_test::Kind::grey8, 300, 60, alz_test::steps));
    const auto made = alz(dir.path(), {"make", "in.png", "-o", "s.png", "--period", "40", "-q", "--method", "classic"});
    ASSERT_EQ(made.status, 0) << e2e::describe(made);
  }
  TempDir dir;
};

TEST_F(AlzNumbers, LeadingZerosReadInDecimal) {
  struct Case {
    std::vector<std::string> written;  // ends with the output's name
    std::vector<std::string> decimal;  // the same in plain decimal, its output another name
  };
  const std::vector<Case> cases = {
      {{"make", "in.png", "-q", "--period", "010", "-o", "a.png"}, {"make", "in.png", "-q", "--period", "10", "-o", "b.png"}},
      {{"make", "in.png", "-q", "--period", "00125", "-o", "a.png"},
       {"make", "in.png", "-q", "--period", "125", "-o", "b.png"}},
      {{"make", "in.png", "-q", "--period", "040", "--depth", "09", "--seed", "010", "-j", "02", "-o", "a.png"},
       {"make", "in.png", "-q", "--period", "40", "--depth", "9", "--seed", "10", "-j", "2", "-o", "b.png"}},
      {{"reveal", "s.png", "-q", "--period", "040", "--depth", "08", "-j", "01", "-o", "a.png"},
       {"reveal", "s.png", "-q", "--period", "40", "--depth", "8", "-j", "1", "-o", "b.png"}},
      {{"anim", "in.png", "--period", "040", "--seed", "010", "-o", "a.gif"},
       {"anim", "in.png", "--period", "40", "--seed", "10", "-o", "b.gif"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(alz_test::joined(c.written));
    const auto written = alz(dir.path(), c.written);
    ASSERT_EQ(written.status, 0) << e2e::describe(written);
    const auto decimal = alz(dir.path(), c.decimal);
    ASSERT_EQ(decimal.status, 0) << e2e::describe(decimal);
    EXPECT_EQ(read_file(dir.path() / c.written.back()), read_file(dir.path() / c.decimal.back()));
  }
  // The reading is decimal, not octal: 010 is not 8.
  ASSERT_EQ(alz(dir.path(), {"make", "in.png", "-q", "--period", "8", "-o", "c.png"}).status, 0);
  EXPECT_NE(read_file(dir.path() / "c.png"), read_file(dir.path() / "a.png"));
}

TEST_F(AlzNumbers, WordsThatAreNotWholeNumbersOrFiniteAreRefused) {
  struct Case {
    std::vector<std::string> command;  // the command and its input
    std::string option;
    std::string word;
  };
  std::vector<Case> cases;
  for (const std::string word : {"0x10", "1e3", "abc", "12.0", "1_0", "+"})
    cases.push_back({{"make", "in.png"}, "--period", word});
  const std::vector<std::pair<std::vector<std::string>, std::string>> whole = {
      {{"make", "in.png"}, "--depth"},   {{"make", "in.png"}, "--seed"},       {{"make", "in.png"}, "-j"},
      {{"reveal", "s.png"}, "--period"}, {{"reveal", "s.png"}, "--depth"},     {{"reveal", "s.png"}, "-j"},
      {{"anim", "in.png"}, "--period"},  {{"anim", "in.png"}, "--seed"},       {{"view", "s.png"}, "--period"},
      {{"text", "Hi"}, "--width"},       {{"mesh", "in.obj"}, "--width"},
  };
  for (const auto& [command, option] : whole) cases.push_back({command, option, "0x10"});
  const std::vector<std::pair<std::vector<std::string>, std::string>> real = {
      {{"make", "in.png"}, "--dpi"},
      {{"make", "in.png"}, "--eye-sep"},
      {{"make", "in.png", "--method", "linked"}, "--depth-of-field"},
      {{"reveal", "s.png", "--method", "linked"}, "--dpi"},
      {{"reveal", "s.png", "--method", "linked"}, "--eye-sep"},
      {{"reveal", "s.png", "--method", "linked"}, "--depth-of-field"},
      {{"view", "s.png", "--method", "linked"}, "--dpi"},
      {{"anim", "in.png"}, "--fps"},
      {{"anim", "in.png"}, "--dpi"},
  };
  for (const auto& [command, option] : real)
    for (const std::string word : {"nan", "inf", "-inf", "NaN", "Infinity", "1e999"}) cases.push_back({command, option, word});
  for (const auto& c : cases) {
    std::vector<std::string> words = c.command;
    if (c.option.rfind("--", 0) == 0) {
      words.push_back(c.option + "=" + c.word);
    } else {
      words.insert(words.end(), {c.option, c.word});
    }
    words.insert(words.end(), {"-o", "out.png"});
    SCOPED_TRACE(alz_test::joined(words));
    const auto run = alz(dir.path(), words);
    EXPECT_EQ(run.status, 2) << e2e::describe(run);
    const std::string long_name = c.option == "-j" ? "--jobs" : c.option;
    // Told by alz, naming the command, the option and the word as written.
    EXPECT_EQ(run.err.rfind("alz: " + c.command.front() + ": " + long_name + ": " + c.word + " ", 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "out.png"));
  }
}

}  // namespace
