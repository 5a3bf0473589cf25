// The usage path: the usage text, and the manual alzura.doc written once into the
// working directory, whole or not at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "alzura/app/manual.h"
#include "alzura/app/platform.h"
#include "alzura/app/run.h"
#include "alzura/app/usage.h"
#include "alzura/screen/graphics.h"
#include "support/fixtures.h"
#include "support/message_texts.h"
#include "support/working_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::files_in;
using testing_support::FileIdentity;
using testing_support::identity_of;
using testing_support::kCreated;
using testing_support::kNotCreated;
using testing_support::read_text;

// Calls app::run with too few words and checks the printed text, the exit status and the files
// left in a fresh temporary directory. The platform handed to it is made of callbacks that fail
// the test when called, so a step beyond the usage text shows up at once. The fixture keeps one
// app::Program per test, so two runs in a test share its state. The later tests call escribedoc
// directly and check the manual byte by byte: line ends, code page letters, and a conversion back
// to the stored lines.
const std::string kUsageText = testing_support::kBanner +
    " ALZURA [<FICHERO1.PCX>] <FICHERO2.PCX> <FICHERO3.PCX> <REPETICION> <CASO>\n"
    " FICHERO1.PCX -> Fichero PCX con imagen que se usa de patron\n"
    "                 Si no se pone seran puntos aleatorios      \n"
    " FICHERO2.PCX -> Fichero PCX con imagen que se vera en 3D   \n"
    " FICHERO3.PCX -> Fichero PCX en el que se grabara el resultado \n"
    " REPETICION   -> Valor entero entre 40 y 100 son el numero de \n"
    "                 pixels que se cogen del patron               \n"
    " CASO  (0-1)  -> La imagen resultado se vera hacia dentro o   \n"
    "                 hacia afuera                                 \n"
    " NOTA : Las imagenes PCX deben ser de 640*480 16 colores.     \n" +
    testing_support::kCredit;

// The usage path needs no console at all.
app::Console untouchable_console() {
  // ADD_FAILURE records the failure and lets the run go on, so the text and status are still
  // checked afterwards.
  return {[](unsigned) { ADD_FAILURE() << "sound on the usage path"; },
          [] { ADD_FAILURE() << "nosound on the usage path"; },
          [](unsigned) { ADD_FAILURE() << "delay on the usage path"; },
          [] { ADD_FAILURE() << "getch on the usage path"; }};
}

struct Outcome {
  int status = -1;
  std::string out;
};

// Nor any other part of the machine.
app::Platform untouchable_platform() {
  return {untouchable_console(),
          [] {
            // FAIL() could not stand here: it returns without a value, and this lambda must return
            // an int.
            ADD_FAILURE() << "graphics start on the usage path";
            return 0;
          },
          [](std::size_t) {
            ADD_FAILURE() << "pattern store on the usage path";
            return true;
          }};
}

// Puts the program name in front, as in argv: {"uno", "dos", "tres"} reaches app::run as four
// entries. The program is passed by reference so that the caller can inspect its state after the
// run.
Outcome run_app(std::vector<std::string> words, app::Program& program) {
  words.insert(words.begin(), "alzura");
  std::ostringstream out;
  Outcome o;
  o.status = app::run(words, out, untouchable_platform(), program);
  o.out = out.str();
  return o;
}

class UsageFixture : public ::testing::Test {
 protected:
  // The leading :: picks the free function; the member of the same name would otherwise hide it.
  Outcome run_app(std::vector<std::string> words) { return ::run_app(std::move(words), program); }

  app::Program program;
  testing_support::TempDir dir_;
  // Must stay declared after dir_: members are built in order and destroyed in reverse, so the
  // path exists when this is built and dir_ outlives it.
  testing_support::WorkingDirectory cwd_{dir_.path()};
};

// ---------------------------------------------------------------------------------

TEST(MuestrausoTest, PrintsTwelveLinesExactly) {
  std::ostringstream out;
  app::muestrauso(out);
  EXPECT_EQ(out.str(), kUsageText);
}

using UsagePathTest = UsageFixture;

TEST_F(UsagePathTest, FirstRunCreatesManualAndSaysSoAfterCredit) {
  const Outcome o = run_app({});
  EXPECT_EQ(o.out, kUsageText + kCreated) << "no line feed follows the closing message";
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{"alzura.doc"});
  EXPECT_FALSE(program.screen.graphics.driver_registered);
}

TEST_F(UsagePathTest, SecondRunPrintsOnlyUsageAndLeavesManualUntouched) {
  // An assertion, because the rest has no meaning unless this run wrote the manual.
  ASSERT_EQ(run_app({}).out, kUsageText + kCreated);
  const FileIdentity first = identity_of(dir_.path() / "alzura.doc");
  // Three words are one short of the four that the usage text shows without brackets.
  const Outcome o = run_app({"uno", "dos", "tres"});
  EXPECT_EQ(o.out, kUsageText);
  EXPECT_EQ(o.status, 1);
  // Equal contents would not reveal a rewrite with the same bytes, so the identities are compared.
  EXPECT_TRUE(identity_of(dir_.path() / "alzura.doc") == first) << "the manual was rewritten";
  EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{"alzura.doc"});
}

// Whatever a file named alzura.doc holds, it counts as the manual.
struct ExistingCase {
  const char* name;
  // A std::string rather than a C string, so that the content may hold zero bytes.
  std::string content;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExistingCase. It prints the name alone, which keeps raw bytes out of the test output.
void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.name; }

class UsagePathExistingTest : public UsageFixture, public testing::WithParamInterface<ExistingCase> {};

TEST_P(UsagePathExistingTest, LeavesFileAloneAndPrintsNothingMore) {
  const fs::path doc = dir_.path() / "alzura.doc";
  testing_support::write_file(doc, {GetParam().content.begin(), GetParam().content.end()});
  const FileIdentity before = identity_of(doc);
  const Outcome o = run_app({});
  EXPECT_EQ(o.out, kUsageText);
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(identity_of(doc) == before) << "alzura.doc was changed";
  EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{"alzura.doc"});
}

// The explicit length 4 matters: without it the string would end at its leading zero byte and
// repeat the Empty case.
INSTANTIATE_TEST_SUITE_P(Files, UsagePathExistingTest,
                         testing::Values(ExistingCase{"Empty", ""}, ExistingCase{"OtherText", "otra cosa\n"},
                                         ExistingCase{"Binary", std::string("\0\xff\r\n", 4)}),
                         [](const testing::TestParamInfo<ExistingCase>& info) {
                           return std::string(info.param.name);
                         });

// Needs a file system that tells upper from lower case; elsewhere both names would mean one file.
TEST_F(UsagePathTest, LowerCaseNameOnly) {
  // ALZURA.DOC in capitals is another file: the manual is still written.
  testing_support::write_file(dir_.path() / "ALZURA.DOC", {'x'});
  EXPECT_EQ(run_app({}).out, kUsageText + kCreated);
  EXPECT_EQ(files_in(dir_.path()), (std::vector<std::string>{"ALZURA.DOC", "alzura.doc"}));
  EXPECT_EQ(read_text(dir_.path() / "ALZURA.DOC"), "x");
}

TEST_F(UsagePathTest, ReportsManualThatCannotBeCreated) {
  // A working directory that no longer exists: nothing can be created in it.
  const fs::path gone = dir_.path() / "borrado";
  fs::create_directory(gone);
  {
    testing_support::WorkingDirectory inside(gone);
    // The directory has to be entered before it is removed. Linux lets an empty directory go while
    // a process stands in it, and creating a file there then fails.
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    const Outcome o = run_app({});
    EXPECT_EQ(o.out, kUsageText + kNotCreated);
    EXPECT_EQ(o.status, 1);
  }
  EXPECT_TRUE(files_in(dir_.path()).empty()) << "no file anywhere";
}

// --- The file as written.

using EscribedocTest = UsageFixture;

TEST_F(EscribedocTest, WritesManualFileBytes) {
  std::ostringstream out;
  app::escribedoc(out);
  EXPECT_EQ(out.str(), kCreated);
  EXPECT_EQ(read_text(dir_.path() / "alzura.doc"), app::manual_file_bytes());
  EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{"alzura.doc"}) << "no temporary file is left";
}

TEST_F(EscribedocTest, FileIsDosTextOfTwoHundredSixtyFourLines) {
  std::ostringstream out;
  app::escribedoc(out);
  const std::string file = read_text(dir_.path() / "alzura.doc");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 264);
  // Equal counts do not prove pairs, since "\n\r" has one of each; the loop below checks the
  // neighbour of every CR and LF.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\r'), 264);
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\n') {
      // The test of i comes first so that file[i - 1] is not read at offset 0.
      ASSERT_TRUE(i > 0 && file[i - 1] == '\r') << "bare line feed at offset " << i;
    }
    if (file[i] == '\r') {
      ASSERT_TRUE(i + 1 < file.size() && file[i + 1] == '\n') << "bare CR at offset " << i;
    }
  }
  // With the last line terminated too, 264 line feeds mean exactly 264 lines.
  EXPECT_TRUE(file.ends_with("\r\n"));
  EXPECT_TRUE(file.starts_with("  *  \r\n  ** \r\n  *** \r\n  ****\r\n  *****\r\n  ALZURA \r\n  ******* \r\n  " +
                               std::string(75, '*') + "\r\n"));
}

// True when a well-formed UTF-8 sequence of two or more bytes starts at `i`.
bool utf8_sequence_at(std::string_view s, std::size_t i) {
  // char may be signed, and a byte such as 0xC3 would then compare as negative.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms. For ñ in UTF-8, 0xC3
  // 0xB1, the length is 2 and 0xB1 & 0xC0 gives 0x80, so the result is true; the code page's
  // single 0xA4 is no lead byte and gives false.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return false;
  // A sequence cut off by the end does not count, and this also keeps the reads below inside the
  // view.
  if (i + length > s.size()) return false;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return false;
  }
  return true;
}

TEST_F(EscribedocTest, FileHoldsCodePageBytesNotUtf8) {
  std::ostringstream out;
  app::escribedoc(out);
  const std::string file = read_text(dir_.path() / "alzura.doc");
  for (std::size_t i = 0; i < file.size(); ++i) {
    // The letters in the table of the next test lie between 0x81 and 0xAF, below the lowest lead
    // byte 0xC2, so correct text cannot trip this by chance.
    ASSERT_FALSE(utf8_sequence_at(file, i)) << "UTF-8 sequence at offset " << i;
  }
  // The prose uses these four: ¿ ñ í º.
  for (const unsigned char c : {0xA8, 0xA4, 0xA1, 0xA7}) {
    // Guards against a file that passed the loop above merely because its accented letters were
    // dropped.
    EXPECT_NE(file.find(static_cast<char>(c)), std::string::npos) << "byte " << static_cast<int>(c) << " missing";
  }
}

TEST_F(EscribedocTest, FileHoldsEveryStoredLineUnchanged) {
  std::ostringstream out;
  app::escribedoc(out);
  const std::string file = read_text(dir_.path() / "alzura.doc");
  // Read back: CR LF becomes LF and the code page's Spanish letters become UTF-8 again.
  const std::map<unsigned char, std::string> letters = {
      {0xA0, "á"}, {0x82, "é"}, {0xA1, "í"}, {0xA2, "ó"}, {0xA3, "ú"}, {0x81, "ü"}, {0x9A, "Ü"}, {0xA4, "ñ"},
      {0xA5, "Ñ"}, {0x90, "É"}, {0xA8, "¿"}, {0xAD, "¡"}, {0xA7, "º"}, {0xA6, "ª"}, {0xAE, "«"}, {0xAF, "»"}};
  std::string text;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const auto c = static_cast<unsigned char>(file[i]);
    // Only a CR before an LF is dropped; a lone one is kept and makes the final comparison fail.
    // The bytes 0xA4 0x0D 0x0A become "ñ\n".
    if (c == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
    if (c < 0x80) {
      text += static_cast<char>(c);
      continue;
    }
    const auto letter = letters.find(c);
    ASSERT_NE(letter, letters.end()) << "unexpected byte " << static_cast<int>(c) << " at offset " << i;
    text += letter->second;
  }
  std::string stored;
  // Joined without separators, so each stored line has to bring its own line feed to match.
  for (const std::string_view line : app::manual_lines()) stored += line;
  EXPECT_EQ(text, stored);
}

}  // namespace
