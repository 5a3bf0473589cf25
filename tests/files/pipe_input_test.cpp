// Pictures read from pipes and named pipes: `cat sphere.pcx | alzura /dev/stdin
// out.pcx 50 0` saves the same bytes, and prints the same, as the run that names the
// file. The program checks a picture and then loads it (the pattern picture a third
// time, for its palette); from a pipe every read must see the same bytes, read once.
#include <gtest/gtest.h>

#include <ostream>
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

const std::string kAlzura = ALZURA_BINARY;
const fs::path kSamples = fs::path(SOURCE_DIR) / "samples";

struct PipeCase {
  const char* name;
  std::vector<std::string> by_name;  // the words after the program's name, files named
  // A bash script run in an empty scratch directory with $1 the program, $2 the
  // samples directory; it runs the same stereogram with the inputs from pipes. A
  // writer into a named pipe has its error output elsewhere and is ended with the
  // script, so that a run that never opens the pipe fails instead of hanging.
  const char* script;
};

const PipeCase kCases[] = {
    {"DepthFromStandardInput",
     {"sphere.pcx", "out.pcx", "50", "0"},
     R"(cat "$2/sphere.pcx" | "$1" /dev/stdin out.pcx 50 0)"},
    {"DepthFromANamedPipe",
     {"sphere.pcx", "out.pcx", "50", "0"},
     R"(mkfifo depth && { cat "$2/sphere.pcx" > depth 2>/dev/null & "$1" depth out.pcx 50 0; s=$?; kill $! 2>/dev/null; exit $s; })"},
    {"PatternRunWithBothFromPipes",
     {"pattern.pcx", "pyramid.pcx", "out.pcx", "80", "0"},
     R"("$1" <(cat "$2/pattern.pcx") <(cat "$2/pyramid.pcx") out.pcx 80 0)"},
    {"PatternFromStandardInputDepthFromANamedPipe",
     {"pattern.pcx", "sphere.pcx", "out.pcx", "60", "1"},
     R"(mkfifo depth && { cat "$2/sphere.pcx" > depth 2>/dev/null &
        cat "$2/pattern.pcx" | "$1" /dev/stdin depth out.pcx 60 1; s=$?; kill $! 2>/dev/null; exit $s; })"},
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class PipeInputTest : public testing::TestWithParam<PipeCase> {};

TEST_P(PipeInputTest, GivesTheSameFileAsTheNamedRun) {
  const PipeCase& c = GetParam();
  Scratch named, piped;
  for (const char* sample : {"sphere.pcx", "pyramid.pcx", "pattern.pcx"}) {
    put_file(named.path() / sample, *contents(kSamples / sample));
  }
  std::vector<std::string> words{kAlzura};
  words.insert(words.end(), c.by_name.begin(), c.by_name.end());
  const Outcome by_name = run_program({words, named.path()});
  ASSERT_TRUE(by_name.exited && by_name.status == 0) << describe(by_name);

  const Outcome by_pipe = run_program({{"/bin/bash", "-c", c.script, "bash", kAlzura, kSamples.string()}, piped.path()});
  ASSERT_TRUE(by_pipe.exited) << describe(by_pipe);
  EXPECT_EQ(by_pipe.status, 0) << describe(by_pipe);
  EXPECT_EQ(by_pipe.out, by_name.out);
  EXPECT_EQ(by_pipe.err, "");
  const auto expected = contents(named.path() / "out.pcx");
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(contents(piped.path() / "out.pcx"), expected);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PipeInputTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

}  // namespace
