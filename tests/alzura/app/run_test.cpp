// Run control in-process: the choice of path, the checks in their fixed order, every
// message block with its status, the graphics failure report, the out-of-memory block
// and the end of a run (beep, end of graphics, closing lines, saved file).
// Each test works in its own temporary directory, which is the working directory
// while it runs, so the names below are typed as a user would type them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "alzura/app/platform.h"
#include "alzura/app/run.h"
#include "alzura/app/usage.h"
#include "alzura/screen/display.h"
#include "support/fixtures.h"
#include "support/message_texts.h"
#include "support/pcx_reference.h"
#include "support/working_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::bad_picture_block;
using testing_support::files_in;
using testing_support::HeaderFields;
using testing_support::kCasoBlock;
using testing_support::kCredit;
using testing_support::kFinished;
using testing_support::kMemoryBlock;
using testing_support::kRepeticionBlock;
using testing_support::save_failed_block;

// ---------------------------------------------------------------------------------
// A platform and an output stream that log what happens, in order, each event tagged
// with whether graphics were on at that moment in the run's display. Nothing sleeps
// and nothing reads stdin.

std::string graphics_tag(const app::Program& program) { return program.screen.graphics.active ? " (graphics)" : " (text)"; }

// Sets up no buffer area, so each write arrives at once through overflow or xsputn. That puts the
// print events in their true place among the sounds, delays and key reads, which go into the same
// event list.
class TracedOutput : public std::streambuf {
 public:
  // Keeps references to both arguments, so they must outlive this object.
  TracedOutput(std::vector<std::string>& events, const app::Program& program) : events_(events), program_(program) {}
  const std::string& text() const { return text_; }

 protected:
  int_type overflow(int_type c) override {
    // An eof argument carries no character, so nothing is stored or logged for it.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      note();
      text_.push_back(traits_type::to_char_type(c));
    }
    // Must differ from eof, which would tell the stream that the write failed; not_eof sees to
    // that also when c itself is eof.
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    note();
    text_.append(s, static_cast<std::size_t>(n));
    // Reports all bytes as taken; a smaller count would put the stream into a failed state.
    return n;
  }

 private:
  // Consecutive writes are one "print" event.
  void note() {
    // The tag is taken at the moment of the write, so output before and after the end of graphics
    // makes two events even with nothing between them.
    const std::string event = "print" + graphics_tag(program_);
    // Only the last event is compared. A beep or key read between two writes therefore splits them
    // into two print events, and an exact comparison of the list sees it.
    if (events_.empty() || events_.back() != event) events_.push_back(event);
  }
  std::vector<std::string>& events_;
  const app::Program& program_;
  std::string text_;
};

// What one run leaves behind for a test to compare. The status starts at a value that is neither
// of the two the tests expect, 0 and 1.
struct Outcome {
  int status = -1;
  std::string out;
  std::vector<std::string> events;
};

/// What the platform of a run does besides logging.
struct Machine {
  // Zero lets graphics start. The failure tests pass negative codes such as -2.
  int adapter_status = 0;   // what the graphics start reports
  bool memory = true;       // whether the pattern store can be had
};

// Runs the program once against a logging platform. The callbacks write to o.events by reference
// and read the program's graphics flag when they are called, not when they are made, so each tag
// shows the state at that moment.
Outcome run_app(app::Program& program, std::vector<std::string> words, Machine machine = {}) {
  Outcome o;
  std::vector<std::string>& events = o.events;
  // A const view for the callbacks, which look at the run's state but must not change it.
  const app::Program& p = program;
  const app::Platform platform{
      app::Console{
          [&](unsigned hertz) { events.push_back("sound " + std::to_string(hertz) + graphics_tag(p)); },
          [&] { events.push_back("nosound" + graphics_tag(p)); },
          [&](unsigned ms) { events.push_back("delay " + std::to_string(ms) + graphics_tag(p)); },
          [&] { events.push_back("getch" + graphics_tag(p)); },
      },
      [machine] { return machine.adapter_status; },
      [machine](std::size_t bytes) {
        // Checked inside the callback because the size is known only there. The answer then comes
        // from the machine, and nothing is allocated here.
        EXPECT_GT(bytes, 0u) << "the store's size is asked for";
        return machine.memory;
      },
  };
  // The run expects the program's own name as the first word; the cases list just the words after
  // it.
  words.insert(words.begin(), "alzura");
  // Declared before the stream that writes to it, so it is destroyed after that stream.
  TracedOutput buffer(events, program);
  std::ostream out(&buffer);
  o.status = app::run(words, out, platform, program);
  // Copies the text out, as the buffer ends with this function.
  o.out = buffer.text();
  return o;
}

// Holds the single event of a run that printed in text mode and did nothing else. Separate writes
// merge into one event, so the number of writes does not matter, but a beep or a key read would
// make the lists differ.
const std::vector<std::string> kOnlyPrinted = {"print (text)"};
// The beep is 200 hertz for 200 milliseconds and falls while graphics are still on; the closing
// text comes after they have ended.
const std::vector<std::string> kBeepThenPrinted = {"sound 200 (graphics)", "delay 200 (graphics)",
                                                   "nosound (graphics)", "print (text)"};

// ---------------------------------------------------------------------------------
// Sample pictures: a depth picture with a raised block, a pattern picture of
// diagonal stripes, each with a palette of its own so the saved header tells them apart.

std::vector<std::uint8_t> colormap(int seed) {
  std::vector<std::uint8_t> map(48);
  // Seed 3 gives 3, 8, 13 and so on, seed 100 gives 100, 105, 110. The mask keeps the values in a
  // byte: the last one for seed 100 is 100 + 235 = 335, stored as 79. The first bytes already
  // differ, which is enough to tell the palettes apart.
  for (int i = 0; i < 48; ++i) map[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((seed + 5 * i) & 0xFF);
  return map;
}

const std::vector<std::uint8_t> kDepthColormap = colormap(3);
const std::vector<std::uint8_t> kPatternColormap = colormap(100);

// A flat picture of colour 0 with a block of colour 6 over columns 200 to 436 and rows 150 to 330.
// The change of level at the block's edges gives a run something other than a flat surface to work
// on.
std::vector<std::uint8_t> depth_picture() {
  HeaderFields fields;
  fields.colormap = kDepthColormap;
  return testing_support::pcx_file(fields, [](int x, int y) {
    return x >= 200 && x < 437 && y >= 150 && y < 331 ? 6 : 0;
  });
}

std::vector<std::uint8_t> pattern_picture() {
  HeaderFields fields;
  fields.colormap = kPatternColormap;
  // The remainder keeps the colours in 0 to 15. One step to the right adds 3 and one step down
  // adds 1, so x = 5, y = 2 gives 17 % 16 = 1.
  return testing_support::pcx_file(fields, [](int x, int y) { return (3 * x + y) % 16; });
}

// The palette lies in bytes 16 to 63 of a PCX header, 48 bytes in all.
std::vector<std::uint8_t> colormap_of(const std::vector<std::uint8_t>& file) {
  // A file too short to hold the palette gives an empty result, which then fails the comparison
  // instead of being read past its end.
  if (file.size() < 64) return {};
  return {file.begin() + 16, file.begin() + 64};
}

// The files every test starts with: two good pictures, one with a refused header
// (three planes) and an empty one.
const std::vector<std::string> kFixtures = {"bad.pcx", "depth.pcx", "pattern.pcx", "vacio.pcx"};

// Builds the expected directory listing: the starting files plus those the run should have added.
// The lists are compared position by position, hence the sort. Because the whole listing is
// compared, a forgotten temporary file shows up as well.
std::vector<std::string> fixtures_and(std::vector<std::string> more) {
  more.insert(more.end(), kFixtures.begin(), kFixtures.end());
  std::sort(more.begin(), more.end());
  return more;
}

// Gives each test its own directory, its four starting files and a fresh program state. The tests
// read that state after the run, for example to see which settings were taken or whether graphics
// were started.
class RunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::write_file(dir_.path() / "depth.pcx", depth_picture());
    testing_support::write_file(dir_.path() / "pattern.pcx", pattern_picture());
    HeaderFields three_planes;
    three_planes.nplanes = 3;
    // Writes a header and no picture data, so the refusal has to come from the header.
    testing_support::write_file(dir_.path() / "bad.pcx", testing_support::header_bytes(three_planes));
    testing_support::write_file(dir_.path() / "vacio.pcx", {});
  }

  // Hides the free function of the same name and passes on the fixture's own program.
  Outcome run_app(std::vector<std::string> words, Machine machine = {}) {
    // The leading colons are required; without them the name would find this member function and
    // not the free one.
    return ::run_app(program, std::move(words), machine);
  }
  /// A fresh run state, as the next process would have it.
  void reset_all() { program = app::Program{}; }

  // Must stay ahead of cwd_. Members are built in the order of declaration, and cwd_ needs the
  // path; they are destroyed in reverse, so cwd_ goes first, while the directory is still there.
  testing_support::TempDir dir_;
  testing_support::WorkingDirectory cwd_{dir_.path()};
  // Lives as long as the test, so a second run in the same test starts from what the first one
  // left unless reset_all() is called.
  app::Program program;
};

// Adds a parameter to RunFixture. WithParamInterface is used instead of TestWithParam because the
// latter derives from testing::Test itself, and the class would then have that base twice.
template <typename Param>
class RunTableFixture : public RunFixture, public testing::WithParamInterface<Param> {};

// ---------------------------------------------------------------------------------

TEST(CreditTest, IsOneLineEndingInALineFeed) {
  // Stops before back() is called on an empty text.
  ASSERT_FALSE(kCredit.empty());
  EXPECT_EQ(kCredit.back(), '\n');
  EXPECT_EQ(std::count(kCredit.begin(), kCredit.end(), '\n'), 1);
  for (const char c : kCredit.substr(0, kCredit.size() - 1)) {
    // Accepts printable ASCII only. Where char is signed, a byte above 0x7F is negative and fails
    // the first comparison, so accented letters are refused too.
    EXPECT_TRUE(c >= ' ' && c <= '~') << "byte " << static_cast<int>(static_cast<unsigned char>(c));
  }
}

// --- The number of words chooses the path.

enum class Path { kUsage, kRandomDot, kPattern };

// The number of words after the program's name and the path it must lead to; the names and
// settings in the words are valid ones for the two paths that make a picture.
struct WordCountCase {
  const char* name;
  std::vector<std::string> words;  // after the program's name
  Path path;
};
void PrintTo(const WordCountCase& c, std::ostream* os) { *os << c.name; }

using RunWordCountTest = RunTableFixture<WordCountCase>;

TEST_P(RunWordCountTest, ChoosesPath) {
  const WordCountCase& c = GetParam();
  const Outcome o = run_app(c.words);
  switch (c.path) {
    case Path::kUsage: {
      std::ostringstream usage;
      // Takes the expected usage text from the program's own function, so this test fixes that the
      // text is printed and what follows it, not its wording.
      app::muestrauso(usage);
      EXPECT_EQ(o.out, usage.str() + " ALZURA.DOC creado.");
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.events, kOnlyPrinted);
      EXPECT_FALSE(program.screen.graphics.driver_registered) << "the usage path never starts graphics";
      // The file is created under a lower-case name, although the message spells it in capitals.
      EXPECT_EQ(files_in(dir_.path()), fixtures_and({"alzura.doc"}));
      break;
    }
    case Path::kRandomDot:
    case Path::kPattern: {
      EXPECT_EQ(o.out, kFinished);
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.events, kBeepThenPrinted);
      // Must hold before out.pcx is read back below.
      ASSERT_EQ(files_in(dir_.path()), fixtures_and({"out.pcx"}));
      // The random-dot run writes the depth picture's header, the pattern run the
      // pattern picture's: with four words the first one is the depth picture.
      EXPECT_EQ(colormap_of(testing_support::read_file(dir_.path() / "out.pcx")),
                c.path == Path::kPattern ? kPatternColormap : kDepthColormap);
      break;
    }
  }
}

// Only exactly four or five words start a picture. The lists of six and seven words begin with a
// complete pattern run, so they show that surplus words are not just ignored.
INSTANTIATE_TEST_SUITE_P(
    Counts, RunWordCountTest,
    testing::Values(
        WordCountCase{"NoWords", {}, Path::kUsage},
        WordCountCase{"OneWord", {"depth.pcx"}, Path::kUsage},
        WordCountCase{"TwoWords", {"depth.pcx", "out.pcx"}, Path::kUsage},
        WordCountCase{"ThreeWords", {"depth.pcx", "out.pcx", "40"}, Path::kUsage},
        WordCountCase{"FourWords", {"depth.pcx", "out.pcx", "40", "0"}, Path::kRandomDot},
        WordCountCase{"FiveWords", {"pattern.pcx", "depth.pcx", "out.pcx", "40", "0"}, Path::kPattern},
        WordCountCase{"SixWords", {"pattern.pcx", "depth.pcx", "out.pcx", "40", "0", "1"}, Path::kUsage},
        WordCountCase{"SevenWords", {"pattern.pcx", "depth.pcx", "out.pcx", "40", "0", "1", "x"},
                      Path::kUsage}),
    [](const testing::TestParamInfo<WordCountCase>& info) { return std::string(info.param.name); });

// --- Validation: the first failing check prints its block; nothing else happens.

struct ValidationCase {
  const char* name;
  std::vector<std::string> words;
  std::string block;
};
void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

using RunValidationTest = RunTableFixture<ValidationCase>;

// Compares the entire output, so a second block after the first failing check would be noticed, as
// would a beep or a key read in the events.
TEST_P(RunValidationTest, PrintsFirstFailingBlock) {
  const ValidationCase& c = GetParam();
  const Outcome o = run_app(c.words);
  EXPECT_EQ(o.out, c.block);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.events, kOnlyPrinted);
  // The flag would be set once graphics had started, even if they had ended again since, as the
  // out-of-memory test shows.
  EXPECT_FALSE(program.screen.graphics.driver_registered) << "graphics start only after every check passed";
  EXPECT_EQ(files_in(dir_.path()), fixtures_and({})) << "a refused run writes no file";
}

// Several cases hold two errors at once to fix the order of the checks: the pattern picture, then
// the depth picture, then REPETICION, then CASO. With "falta.pcx" and 5 the picture is named
// although 5 is out of range too; with 39 and 2 the REPETICION block wins. The case "DEPTH.PCX"
// needs a file system that tells capitals from small letters, as depth.pcx does exist. A name with
// percent signs must come out as typed.
INSTANTIATE_TEST_SUITE_P(
    Checks, RunValidationTest,
    testing::Values(
        ValidationCase{"MissingDepth", {"falta.pcx", "out.pcx", "40", "0"}, bad_picture_block("falta.pcx")},
        ValidationCase{"DepthHeaderRefused", {"bad.pcx", "out.pcx", "40", "0"}, bad_picture_block("bad.pcx")},
        ValidationCase{"DepthEmpty", {"vacio.pcx", "out.pcx", "40", "0"}, bad_picture_block("vacio.pcx")},
        ValidationCase{"MissingDepthBeforeBadRepeticion", {"falta.pcx", "out.pcx", "5", "0"},
                       bad_picture_block("falta.pcx")},
        ValidationCase{"NameWithPathAsTyped", {"Sub/../FALTA.Pcx", "out.pcx", "40", "0"},
                       bad_picture_block("Sub/../FALTA.Pcx")},
        ValidationCase{"LetterCaseNotChanged", {"DEPTH.PCX", "out.pcx", "40", "0"},
                       bad_picture_block("DEPTH.PCX")},
        ValidationCase{"NoExtensionAdded", {"depth", "out.pcx", "40", "0"}, bad_picture_block("depth")},
        ValidationCase{"PercentInNameIsNotAFormat", {"50%s%d.pcx", "out.pcx", "40", "0"},
                       bad_picture_block("50%s%d.pcx")},
        ValidationCase{"BothPicturesMissingNamesPattern", {"nopat.pcx", "nodepth.pcx", "out.pcx", "40", "0"},
                       bad_picture_block("nopat.pcx")},
        ValidationCase{"PatternHeaderRefused", {"bad.pcx", "depth.pcx", "out.pcx", "40", "0"},
                       bad_picture_block("bad.pcx")},
        ValidationCase{"DepthMissingInPatternRun", {"pattern.pcx", "nodepth.pcx", "out.pcx", "40", "0"},
                       bad_picture_block("nodepth.pcx")},
        ValidationCase{"DepthMissingBeforeBadSettings", {"pattern.pcx", "nodepth.pcx", "out.pcx", "7", "9"},
                       bad_picture_block("nodepth.pcx")},
        ValidationCase{"BadRepeticionBeforeBadCaso", {"depth.pcx", "out.pcx", "39", "2"}, kRepeticionBlock},
        ValidationCase{"BadCaso", {"depth.pcx", "out.pcx", "40", "2"}, kCasoBlock},
        ValidationCase{"PatternRunBadRepeticion", {"pattern.pcx", "depth.pcx", "out.pcx", "101", "5"},
                       kRepeticionBlock},
        ValidationCase{"PatternRunBadCaso", {"pattern.pcx", "depth.pcx", "out.pcx", "100", "-1"}, kCasoBlock}),
    [](const testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

// --- REPETICION and CASO words, accepted or refused as whole runs.

struct SettingWordCase {
  // Shared by the REPETICION and the CASO tables; value is looked at only when accepted is true.
  const char* name;
  std::string word;
  bool accepted;
  std::uint16_t value;  // the setting after an accepted word
};
void PrintTo(const SettingWordCase& c, std::ostream* os) { *os << c.name; }

using RepeticionWordTest = RunTableFixture<SettingWordCase>;

TEST_P(RepeticionWordTest, AcceptsOnlyFortyToHundred) {
  const SettingWordCase& c = GetParam();
  // CASO is held at 0, so the outcome depends on the REPETICION word alone.
  const Outcome o = run_app({"depth.pcx", "out.pcx", c.word, "0"});
  if (c.accepted) {
    EXPECT_EQ(o.out, kFinished);
    EXPECT_EQ(o.status, 0);
    // Reads the setting from the program state after the run, which shows the value that was used
    // and not just that some value was accepted.
    EXPECT_EQ(program.stereo.rep, c.value);
  } else {
    EXPECT_EQ(o.out, kRepeticionBlock);
    EXPECT_EQ(o.status, 1);
  }
}

// The range check sees the value after it was cut to 16 bits. So 65576 and -65496 both pass as 40,
// while -1 becomes 65535 and is refused for being above 100. "abc" gives 0 and is refused for
// being below 40.
INSTANTIATE_TEST_SUITE_P(
    Words, RepeticionWordTest,
    testing::Values(SettingWordCase{"Forty", "40", true, 40},
                    SettingWordCase{"Hundred", "100", true, 100},
                    SettingWordCase{"AboveSixteenBits", "65576", true, 40},
                    SettingWordCase{"NegativeWrapsToForty", "-65496", true, 40},
                    SettingWordCase{"TrailingLetters", "50abc", true, 50},
                    SettingWordCase{"PlusSign", "+60", true, 60},
                    SettingWordCase{"LeadingBlankAndTab", "  \t42", true, 42},
                    SettingWordCase{"ThirtyNine", "39", false, 0},
                    SettingWordCase{"HundredOne", "101", false, 0},
                    SettingWordCase{"Zero", "0", false, 0},
                    SettingWordCase{"MinusOne", "-1", false, 0},
                    SettingWordCase{"NoDigits", "abc", false, 0}),
    [](const testing::TestParamInfo<SettingWordCase>& info) { return std::string(info.param.name); });

using CasoWordTest = RunTableFixture<SettingWordCase>;

TEST_P(CasoWordTest, AcceptsOnlyZeroOrOne) {
  const SettingWordCase& c = GetParam();
  // REPETICION is held at 40, a valid value, so that its check, which comes first, cannot be the
  // one that refuses.
  const Outcome o = run_app({"depth.pcx", "out.pcx", "40", c.word});
  if (c.accepted) {
    EXPECT_EQ(o.out, kFinished);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(program.stereo.paralelo, c.value);
  } else {
    EXPECT_EQ(o.out, kCasoBlock);
    EXPECT_EQ(o.status, 1);
  }
}

// A word without digits counts as 0 and is therefore accepted here, unlike for REPETICION. 65536
// is cut to 0 and 65537 to 1; "1.5" ends at the point and gives 1; -1 becomes 65535 and is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Words, CasoWordTest,
    testing::Values(SettingWordCase{"Zero", "0", true, 0},
                    SettingWordCase{"One", "1", true, 1},
                    SettingWordCase{"NoDigits", "abc", true, 0},
                    SettingWordCase{"SixteenBitsExactly", "65536", true, 0},
                    SettingWordCase{"DecimalPoint", "1.5", true, 1},
                    SettingWordCase{"SixteenBitsPlusOne", "65537", true, 1},
                    SettingWordCase{"Two", "2", false, 0},
                    SettingWordCase{"MinusOne", "-1", false, 0}),
    [](const testing::TestParamInfo<SettingWordCase>& info) { return std::string(info.param.name); });

// --- Graphics that cannot start: the English report, one key, status 1, no banner.

struct GraphicsFailureCase {
  const char* name;
  // The negative status the machine's graphics start reports.
  int code;
  // What follows "Graphics error: " in the report. For the code without a text of its own this
  // repeats those words.
  std::string text;
};
void PrintTo(const GraphicsFailureCase& c, std::ostream* os) { *os << c.name; }

using GraphicsFailureTest = RunTableFixture<GraphicsFailureCase>;

TEST_P(GraphicsFailureTest, ReportsCodeAndWaitsForOneKey) {
  const GraphicsFailureCase& c = GetParam();
  for (const bool pattern_run : {false, true}) {
    SCOPED_TRACE(pattern_run ? "pattern run" : "random-dot run");
    // Without a fresh state the second round would start from what the first had left in the
    // program.
    reset_all();
    // Names just the status; memory keeps its default of true, so the pattern store cannot be the
    // reason for the failure.
    const Machine no_adapter{.adapter_status = c.code};
    const Outcome o = pattern_run ? run_app({"pattern.pcx", "depth.pcx", "out.pcx", "40", "0"}, no_adapter)
                                  : run_app({"depth.pcx", "out.pcx", "40", "0"}, no_adapter);
    // The prompt has no line feed after it, and the exact comparison also shows that no closing
    // lines follow.
    EXPECT_EQ(o.out, "Graphics error: " + c.text + "\nPress any key to halt:");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.events, (std::vector<std::string>{"print (text)", "getch (text)"}))
        << "the report is printed in full before the key is read";
    // The store is obtained after graphics have started, so a failed start must leave it empty.
    EXPECT_TRUE(program.stereo.patron.empty()) << "no pattern store without graphics";
    EXPECT_EQ(files_in(dir_.path()), fixtures_and({}));
  }
}

// Code -15 has no text of its own and is shown as an unsigned 16-bit number: 65536 - 15 = 65521.
INSTANTIATE_TEST_SUITE_P(
    Codes, GraphicsFailureTest,
    testing::Values(GraphicsFailureCase{"HardwareNotDetected", -2, "Graphics hardware not detected"},
                    GraphicsFailureCase{"DriverFileNotFound", -3, "Device driver file not found (EGAVGA.BGI)"},
                    GraphicsFailureCase{"InvalidDriverFile", -4, "Invalid device driver file (EGAVGA.BGI)"},
                    GraphicsFailureCase{"NoMemoryForDriver", -5, "Not enough memory to load driver"},
                    GraphicsFailureCase{"InvalidMode", -10, "Invalid graphics mode for selected driver"},
                    GraphicsFailureCase{"CodeWithoutText", -15, "Graphics error (65521)"}),
    [](const testing::TestParamInfo<GraphicsFailureCase>& info) { return std::string(info.param.name); });

// --- The pattern store cannot be had.

using OutOfMemoryTest = RunFixture;

TEST_F(OutOfMemoryTest, EndsGraphicsThenPrintsBlockWithStatusOne) {
  for (const bool pattern_run : {false, true}) {
    SCOPED_TRACE(pattern_run ? "pattern run" : "random-dot run");
    // The checks after the run look at flags that the previous round has set, so each round needs
    // a state of its own.
    reset_all();
    // The adapter status stays 0, so graphics start and the run gets as far as asking for the
    // store.
    const Machine no_memory{.memory = false};
    const Outcome o = pattern_run ? run_app({"pattern.pcx", "depth.pcx", "out.pcx", "100", "1"}, no_memory)
                                  : run_app({"depth.pcx", "out.pcx", "100", "1"}, no_memory);
    EXPECT_EQ(o.out, kMemoryBlock);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.events, kOnlyPrinted) << "graphics end before the block, and no beep";
    // The flag remains set after graphics have ended. Together with the "(text)" tag of the print
    // event it shows that they were started and then closed, not that they were skipped.
    EXPECT_TRUE(program.screen.graphics.driver_registered) << "graphics had started";
    EXPECT_EQ(program.screen.video_mode, screen::kTextMode) << "the text mode is set again";
    EXPECT_EQ(files_in(dir_.path()), fixtures_and({}));
  }
}

// --- A finished run.

struct FinishedRunCase {
  const char* name;
  std::vector<std::string> words;
  std::vector<std::uint8_t> colormap;  // the palette the saved header carries
};
void PrintTo(const FinishedRunCase& c, std::ostream* os) { *os << c.name; }

using FinishedRunTest = RunTableFixture<FinishedRunCase>;

// Checks the log for order and the saved file for content: the beep sounds in graphics mode, then
// the text mode returns, then the closing lines are printed.
TEST_P(FinishedRunTest, BeepsEndsGraphicsAndPrintsBannerAndCredit) {
  const FinishedRunCase& c = GetParam();
  const Outcome o = run_app(c.words);
  EXPECT_EQ(o.out, kFinished);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.events, kBeepThenPrinted);
  EXPECT_EQ(program.screen.video_mode, screen::kTextMode);
  ASSERT_EQ(files_in(dir_.path()), fixtures_and({"out.pcx"})) << "no temporary file is left";
  const auto saved = testing_support::read_file(dir_.path() / "out.pcx");
  // A PCX header is 128 bytes long, so a longer file holds picture data as well; this also guards
  // the reads of the first bytes below.
  ASSERT_GT(saved.size(), 128u);
  // The opening bytes of a PCX header: the format's mark 10, version 5, run-length encoding 1 and
  // one bit per pixel in each plane.
  EXPECT_EQ(std::vector<std::uint8_t>(saved.begin(), saved.begin() + 4), (std::vector<std::uint8_t>{10, 5, 1, 1}));
  EXPECT_EQ(colormap_of(saved), c.colormap);
}

// Covers both paths with the smallest and the largest REPETICION, 40 and 100, and with both values
// of CASO.
INSTANTIATE_TEST_SUITE_P(
    Runs, FinishedRunTest,
    testing::Values(
        FinishedRunCase{"RandomDotKeepsDepthPalette", {"depth.pcx", "out.pcx", "40", "0"}, kDepthColormap},
        FinishedRunCase{"RandomDotCaseOne", {"depth.pcx", "out.pcx", "100", "1"}, kDepthColormap},
        FinishedRunCase{"PatternRunTakesPatternPalette", {"pattern.pcx", "depth.pcx", "out.pcx", "40", "1"},
                        kPatternColormap},
        FinishedRunCase{"PatternRunWidestPattern", {"pattern.pcx", "depth.pcx", "out.pcx", "100", "0"},
                        kPatternColormap}),
    [](const testing::TestParamInfo<FinishedRunCase>& info) { return std::string(info.param.name); });

// --- The save fails: graphics end, the block names the output as typed, status 1.

struct SaveFailureCase {
  const char* name;
  std::vector<std::string> words;
  // The output name as the block must quote it. "falta/Out.PCX" mixes capitals and small letters
  // to show that the name is not altered.
  std::string output;
};
void PrintTo(const SaveFailureCase& c, std::ostream* os) { *os << c.name; }

using SaveFailureTest = RunTableFixture<SaveFailureCase>;

TEST_P(SaveFailureTest, PrintsSaveErrorBlock) {
  const SaveFailureCase& c = GetParam();
  const Outcome o = run_app(c.words);
  EXPECT_EQ(o.out, save_failed_block(c.output));
  EXPECT_EQ(o.status, 1);
  // Same events as a successful run: the picture is finished and the beep has sounded, and the
  // failure is reported once the text mode is back.
  EXPECT_EQ(o.events, kBeepThenPrinted);
  EXPECT_EQ(program.screen.video_mode, screen::kTextMode);
  EXPECT_EQ(files_in(dir_.path()), fixtures_and({})) << "no partial or temporary file is left";
}

// The missing directories make it impossible to create the file at all. "/dev/full" can be opened,
// but writing to it fails for lack of space, so that case tests an error that shows up during or
// after the writing.
INSTANTIATE_TEST_SUITE_P(
    Targets, SaveFailureTest,
    testing::Values(
        SaveFailureCase{"MissingDirectory", {"depth.pcx", "falta/Out.PCX", "40", "0"}, "falta/Out.PCX"},
        SaveFailureCase{"MissingDirectoryPatternRun", {"pattern.pcx", "depth.pcx", "no/hay/out.pcx", "60", "1"},
                        "no/hay/out.pcx"},
        SaveFailureCase{"FullDevice", {"depth.pcx", "/dev/full", "40", "0"}, "/dev/full"}),
    [](const testing::TestParamInfo<SaveFailureCase>& info) { return std::string(info.param.name); });

using SaveOverExistingTest = RunFixture;

TEST_F(SaveOverExistingTest, ReplacesWholeFileAndKeepsItsPermissions) {
  // An older, longer file of another content: none of it may survive.
  testing_support::write_file(dir_.path() / "out.pcx", std::vector<std::uint8_t>(300000, 0x5A));
  // Read and write for the owner and read for the group. Others get no access, which a file
  // created anew under the usual mask of 022 would give them, so losing the old permissions would
  // show.
  fs::permissions(dir_.path() / "out.pcx", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const Outcome o = run_app({"pattern.pcx", "depth.pcx", "out.pcx", "40", "1"});
  EXPECT_EQ(o.out, kFinished);
  EXPECT_EQ(o.status, 0);

  // The second run must begin as the first did, since their files are compared byte by byte.
  reset_all();
  // The same words with a name that does not exist yet give the reference file. It has no older
  // content behind it, so leftovers of the 300000 old bytes in out.pcx would make the two differ.
  // The comparison relies on equal input giving equal output in both runs.
  ASSERT_EQ(run_app({"pattern.pcx", "depth.pcx", "fresh.pcx", "40", "1"}).status, 0);
  EXPECT_EQ(testing_support::read_file(dir_.path() / "out.pcx"), testing_support::read_file(dir_.path() / "fresh.pcx"));
  EXPECT_EQ(fs::status(dir_.path() / "out.pcx").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Both results and the starting files are all that may remain, so replacing an existing file
  // must not leave a temporary or backup copy.
  EXPECT_EQ(files_in(dir_.path()), fixtures_and({"fresh.pcx", "out.pcx"}));
}

}  // namespace
