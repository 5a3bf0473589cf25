// The built program run as a process: its paths and exit statuses, its messages, the
// manual it leaves in a directory, input from a pipe and failed saves. (A graphics
// start that fails is tested in process, with a platform whose adapter fails.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/pcx_diff.h"
#include "e2e/programs.h"
#include "support/fixtures.h"
#include "support/message_texts.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::describe;
using testing_support::bad_picture_block;
using testing_support::files_in;
using testing_support::FileIdentity;
using testing_support::identity_of;
using testing_support::kCasoBlock;
using testing_support::kCreated;
using testing_support::kFinished;
using testing_support::kNotCreated;
using testing_support::kRepeticionBlock;
using testing_support::read_text;
using testing_support::save_failed_block;

/// A temporary directory holding depth.pcx and pattern.pcx.
class PicturesDir : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::write_file(dir_.path() / "depth.pcx", e2e::depth_picture());
    testing_support::write_file(dir_.path() / "pattern.pcx", e2e::pattern_picture());
  }
  // The names are sorted because the tests compare them as a whole vector with what files_in
  // returns, and there order counts. pictures_and({"out.pcx"}) gives depth.pcx, out.pcx,
  // pattern.pcx; an empty list gives just the two inputs.
  std::vector<std::string> pictures_and(std::vector<std::string> more) const {
    more.push_back("depth.pcx");
    more.push_back("pattern.pcx");
    std::sort(more.begin(), more.end());
    return more;
  }
  testing_support::TempDir dir_;
};

// --- The number of words chooses the path; the status tells the outcome.

struct CommandLineCase {
  const char* name;
  std::vector<std::string> words;
  bool runs;  // false: the usage path
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's own namespace;
// without it a failing case would be shown as raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public PicturesDir, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineTest, ChoosesPathAndStatus) {
  const CommandLineCase& c = GetParam();
  const testing_support::Outcome o = e2e::alzura(dir_.path(), c.words);
  ASSERT_TRUE(o.exited) << describe(o);
  EXPECT_EQ(o.err, "");
  if (c.runs) {
    EXPECT_EQ(o.out, kFinished);
    EXPECT_EQ(o.status, 0);
    // Comparing the full listing also catches a stray temporary file, or a manual written by a run
    // that should not write one.
    EXPECT_EQ(files_in(dir_.path()), pictures_and({"out.pcx"}));
  } else {
    // GoogleTest builds a new fixture for each case, so the directory starts without a manual and
    // the run has to report that it created one.
    EXPECT_EQ(o.out, e2e::usage_text() + kCreated);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(files_in(dir_.path()), pictures_and({"alzura.doc"}));
  }
}

// The counts leave out the program's own name, which e2e::alzura puts in front. Four words are the
// depth picture, the output and two numbers; five put a pattern picture first. The cases go two
// past the longest accepted form, so an upper bound on the count is tested as well as a lower one.
INSTANTIATE_TEST_SUITE_P(
    Counts, CommandLineTest,
    testing::Values(
        CommandLineCase{"NoWords", {}, false},
        CommandLineCase{"OneWord", {"depth.pcx"}, false},
        CommandLineCase{"TwoWords", {"depth.pcx", "out.pcx"}, false},
        CommandLineCase{"ThreeWords", {"depth.pcx", "out.pcx", "40"}, false},
        CommandLineCase{"FourWords", {"depth.pcx", "out.pcx", "40", "0"}, true},
        CommandLineCase{"FiveWords", {"pattern.pcx", "depth.pcx", "out.pcx", "100", "1"}, true},
        CommandLineCase{"SixWords", {"pattern.pcx", "depth.pcx", "out.pcx", "40", "0", "1"}, false},
        CommandLineCase{"SevenWords", {"pattern.pcx", "depth.pcx", "out.pcx", "40", "0", "1", "2"}, false}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// --- Refused runs: one block, status 1, no file written.

struct RefusedCase {
  const char* name;
  std::vector<std::string> words;
  std::string block;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedRunTest : public PicturesDir, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRunTest, PrintsBlockWithStatusOne) {
  const RefusedCase& c = GetParam();
  const testing_support::Outcome o = e2e::alzura(dir_.path(), c.words);
  ASSERT_TRUE(o.exited) << describe(o);
  EXPECT_EQ(o.out, c.block);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(files_in(dir_.path()), pictures_and({}));
}

// Some cases could be refused for more than one reason, which fixes the order of the checks: with
// both pictures missing the pattern is named, a missing depth picture is reported before the
// repeticion 5 is judged, and 101 with 2 gives the repeticion block. LetterCaseKept needs a file
// system that tells Depth.pcx from the depth.pcx that SetUp writes.
INSTANTIATE_TEST_SUITE_P(
    Words, RefusedRunTest,
    testing::Values(
        RefusedCase{"PictureNamedAsTyped", {"Fotos/../NoEsta.PCX", "out.pcx", "40", "0"},
                    bad_picture_block("Fotos/../NoEsta.PCX")},
        RefusedCase{"LetterCaseKept", {"Depth.pcx", "out.pcx", "40", "0"}, bad_picture_block("Depth.pcx")},
        RefusedCase{"PatternNamedFirst", {"nopat.pcx", "nodepth.pcx", "out.pcx", "40", "0"},
                    bad_picture_block("nopat.pcx")},
        RefusedCase{"MissingDepthBeforeRepeticion", {"falta.pcx", "out.pcx", "5", "0"},
                    bad_picture_block("falta.pcx")},
        RefusedCase{"Repeticion", {"depth.pcx", "out.pcx", "101", "2"}, kRepeticionBlock},
        RefusedCase{"Caso", {"pattern.pcx", "depth.pcx", "out.pcx", "40", "-1"}, kCasoBlock}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// --- The manual alzura.doc.

TEST(UsagePathTest, CreatesManualOnlyOnce) {
  testing_support::TempDir dir;
  const testing_support::Outcome first = e2e::alzura(dir.path(), {});
  ASSERT_TRUE(first.exited) << describe(first);
  EXPECT_EQ(first.out, e2e::usage_text() + kCreated);
  EXPECT_EQ(first.status, 1);
  ASSERT_EQ(files_in(dir.path()), std::vector<std::string>{"alzura.doc"});
  EXPECT_EQ(read_text(dir.path() / "alzura.doc"), app::manual_file_bytes());
  // Taken between the two runs, this is the state that the second run has to leave untouched.
  const FileIdentity before = identity_of(dir.path() / "alzura.doc");

  // Six words take the usage path by their count alone; none of these names exists, yet no message
  // about a picture is expected.
  const testing_support::Outcome second = e2e::alzura(dir.path(), {"a", "b", "c", "d", "e", "f"});
  ASSERT_TRUE(second.exited) << describe(second);
  EXPECT_EQ(second.out, e2e::usage_text());
  EXPECT_EQ(second.status, 1);
  const FileIdentity after = identity_of(dir.path() / "alzura.doc");
  // Equal bytes alone would not reveal a rewrite with the same text. A new inode would betray a
  // file replaced by another, and a changed modification time one written in place; the
  // nanoseconds matter because both runs can fall within one second.
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec);
  EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"alzura.doc"});
}

TEST(UsagePathTest, ReportsManualThatCannotBeCreatedInRemovedDirectory) {
  testing_support::TempDir dir;
  // The program gets a subdirectory to lose, so that dir itself survives and can still be listed
  // at the end.
  const fs::path work = dir.path() / "trabajo";
  fs::create_directory(work);
  testing_support::Launch launch{{e2e::kAlzura}, work};
  // The program then runs in a directory that no longer has a name, where POSIX systems refuse to
  // create a file whatever the user's rights.
  launch.remove_cwd = true;
  const testing_support::Outcome o = testing_support::run_program(launch);
  ASSERT_TRUE(o.exited) << describe(o);
  EXPECT_EQ(o.out, e2e::usage_text() + kNotCreated);
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(files_in(dir.path()).empty()) << "no file anywhere";
}

TEST(UsagePathTest, LeavesNoPartialManualWhenWriteFails) {
  testing_support::TempDir dir;
  testing_support::Launch launch{{e2e::kAlzura}, dir.path()};
  launch.file_size_limit = 4096;  // the manual is several times larger
  const testing_support::Outcome o = testing_support::run_program(launch);
  ASSERT_TRUE(o.exited) << describe(o);
  // The usage text arrives whole because standard output is a pipe, to which the file size limit
  // does not apply; only the manual is cut short.
  EXPECT_EQ(o.out, e2e::usage_text() + kNotCreated);
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(files_in(dir.path()).empty()) << "no partial or temporary file";
}

// --- Input from a pipe: each input is read once, so a name that can be read only
// once serves the check and the load alike.

TEST(PipedInputTest, DepthPictureFromStandardInputGivesTheSamePicture) {
  testing_support::TempDir dir;
  const auto depth = e2e::depth_picture();
  testing_support::write_file(dir.path() / "depth.pcx", depth);
  const testing_support::Outcome from_file = e2e::alzura(dir.path(), {"depth.pcx", "file.pcx", "50", "0"});
  ASSERT_TRUE(from_file.exited && from_file.status == 0) << describe(from_file);

  // Opening /dev/stdin gives the pipe, which cannot be rewound: a second pass over the input would
  // find nothing left. Apart from the input and output names, the command is the one above.
  testing_support::Launch launch{{e2e::kAlzura, "/dev/stdin", "piped.pcx", "50", "0"}, dir.path()};
  launch.input = std::string(depth.begin(), depth.end());
  const testing_support::Outcome piped = testing_support::run_program(launch);
  ASSERT_TRUE(piped.exited) << describe(piped);
  EXPECT_EQ(piped.out, kFinished);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(e2e::first_difference(testing_support::read_file(dir.path() / "file.pcx"),
                                  testing_support::read_file(dir.path() / "piped.pcx")),
            "");
}

// --- Saving.

using SaveTest = PicturesDir;

TEST_F(SaveTest, MissingDirectoryGivesErrorBlock) {
  const testing_support::Outcome o = e2e::alzura(dir_.path(), {"depth.pcx", "falta/out.pcx", "40", "0"});
  ASSERT_TRUE(o.exited) << describe(o);
  EXPECT_EQ(o.out, save_failed_block("falta/out.pcx"));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(files_in(dir_.path()), pictures_and({}));
}

TEST_F(SaveTest, FailedSaveLeavesExistingFileAsItWas) {
  // The old file is well under the 8192-byte limit and holds one repeated value, so truncation,
  // partial overwriting or removal would each show in the comparison below.
  const std::vector<std::uint8_t> old(1000, 0x33);
  testing_support::write_file(dir_.path() / "out.pcx", old);
  testing_support::Launch launch{{e2e::kAlzura, "pattern.pcx", "depth.pcx", "out.pcx", "40", "0"}, dir_.path()};
  launch.file_size_limit = 8192;  // far less than the picture needs
  const testing_support::Outcome o = testing_support::run_program(launch);
  ASSERT_TRUE(o.exited) << describe(o);
  EXPECT_EQ(o.out, save_failed_block("out.pcx"));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(testing_support::read_file(dir_.path() / "out.pcx"), old);
  EXPECT_EQ(files_in(dir_.path()), pictures_and({"out.pcx"})) << "no temporary file is left";
}

// --- The same command always gives the same picture.

struct RepeatCase {
  const char* name;
  std::vector<std::string> words;
};
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class RepeatedRunTest : public testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatedRunTest, GivesIdenticalFiles) {
  std::vector<std::uint8_t> saved[2];
  for (auto& file : saved) {
    // Each run has its own directory with freshly written inputs, so nothing that the first leaves
    // behind can affect the second.
    testing_support::TempDir dir;
    testing_support::write_file(dir.path() / "depth.pcx", e2e::depth_picture());
    testing_support::write_file(dir.path() / "pattern.pcx", e2e::pattern_picture());
    const testing_support::Outcome o = e2e::alzura(dir.path(), GetParam().words);
    ASSERT_TRUE(o.exited && o.status == 0) << describe(o);
    file = testing_support::read_file(dir.path() / "out.pcx");
  }
  // Two equal files that stop at the 128-byte header would also match, so the comparison counts
  // only once there is data behind it.
  ASSERT_GT(saved[0].size(), 128u);
  EXPECT_EQ(e2e::first_difference(saved[0], saved[1]), "");
}

// One case uses the four-word form without a pattern, the other the five-word form with one.
INSTANTIATE_TEST_SUITE_P(
    Runs, RepeatedRunTest,
    testing::Values(RepeatCase{"RandomDot", {"depth.pcx", "out.pcx", "57", "0"}},
                    RepeatCase{"Pattern", {"pattern.pcx", "depth.pcx", "out.pcx", "83", "1"}}),
    [](const testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

}  // namespace
