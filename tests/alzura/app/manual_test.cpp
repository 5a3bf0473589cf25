// Tests of the manual's stored text and of the code page 437 conversion it is
// written through. Line numbers below are 1-based stored line numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "alzura/app/cp437.h"
#include "alzura/app/manual.h"

namespace {

// The loops below run from 1 to this count, so they index the manual without asking for its size.
// It counts stored lines, not lines of the written file, which come to two more because two stored
// lines end in two line feeds.
constexpr std::size_t kStoredLines = 262;

// Turns a 1-based number into the 0-based index. Number 0 would wrap around to a huge index, so
// callers start at 1.
std::string_view stored(std::size_t number) { return app::manual_lines()[number - 1]; }

// The line without its line end (one or two line feeds).
std::string_view body(std::string_view line) { return line.substr(0, line.find('\n')); }

// Width as the file counts it: CP437 bytes before the line end.
std::size_t width(std::size_t number) { return body(app::to_cp437(stored(number))).size(); }

// Counts blanks only, not tabs, so the title line with its two leading tabs gives 0. A text with
// nothing but blanks gives its whole length instead of npos.
std::size_t leading_blanks(std::string_view text) {
  const std::size_t n = text.find_first_not_of(' ');
  return n == std::string_view::npos ? text.size() : n;
}

// An empty text passes too, because the search finds nothing in it. A caller that wants at least
// one blank must test for empty itself. A tab does not count as a blank.
bool only_blanks(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// Returns a view into the same storage, so the text must outlive the result. The position found is
// that of the last character kept, hence n + 1 as the length: "ab  " gives n = 1 and keeps 2
// characters.
std::string_view trim_right(std::string_view text) {
  const std::size_t n = text.find_last_not_of(' ');
  return n == std::string_view::npos ? std::string_view{} : text.substr(0, n + 1);
}

// Joins the converted lines in stored order with nothing between them, since each line carries its
// own line feeds. A character without a code page 437 form makes to_cp437 throw, which fails the
// test that called this.
std::string whole_file_cp437() {
  std::string file;
  for (std::string_view line : app::manual_lines()) file += app::to_cp437(line);
  return file;
}

// The loops stop at kStoredLines, so a line added at the end of the manual would escape them; this
// check is the one that sees it.
TEST(ManualLinesTest, HoldsAllStoredLines) { EXPECT_EQ(app::manual_lines().size(), kStoredLines); }

TEST(ManualLinesTest, EveryLineEndsInALineFeedAndHoldsNoOtherBreak) {
  for (std::size_t n = 1; n <= kStoredLines; ++n) {
    SCOPED_TRACE("stored line " + std::to_string(n));
    const std::string_view line = stored(n);
    // Must stop the test here, because back() on an empty view is undefined.
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    // Everything from the first line feed on. A feed in the middle of a line leaves text in the
    // rest, as "\nabc\n", and a line without a feed leaves it empty; both fail the comparison.
    const std::string_view rest = line.substr(body(line).size());
    EXPECT_TRUE(rest == "\n" || rest == "\n\n") << "line end is " << rest.size() << " line feeds";
    EXPECT_EQ(line.find('\r'), std::string_view::npos) << "the text-mode writer adds the carriage returns";
  }
}

// Gathers the numbers first and compares them as one list, so a failure shows all lines that end
// in two feeds, not just the first that differs.
TEST(ManualLinesTest, OnlyTheLastContactLineAndTheNoteEndInAnEmptyLine) {
  std::vector<std::size_t> doubled;
  for (std::size_t n = 1; n <= kStoredLines; ++n) {
    if (stored(n).ends_with("\n\n")) doubled.push_back(n);
  }
  EXPECT_EQ(doubled, (std::vector<std::size_t>{188, 189}));
}

TEST(ManualLinesTest, WrittenFileHoldsTwoHundredSixtyFourLines) {
  const std::string file = whole_file_cp437();
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 264);
}

// The four banner blocks differ only in trailing blanks.
struct BannerCase {
  const char* name;
  std::size_t first;
  std::vector<std::string_view> lines;  // the ten lines; the author line (9th) is checked apart
  std::size_t author_width;             // 0: the author line carries no trailing blanks
};

// GoogleTest finds this by the argument's type and uses it in failure reports, which then show the
// case's name instead of raw bytes.
void PrintTo(const BannerCase& c, std::ostream* os) { *os << c.name; }

// The two rules differ in the single blank that kRule78 has before its line end. Lines are
// compared whole, so that blank decides which of them matches.
constexpr std::string_view kRule77 =
    "  ***************************************************************************\n";
constexpr std::string_view kRule78 =
    "  *************************************************************************** \n";

class BannerBlockTest : public testing::TestWithParam<BannerCase> {};

TEST_P(BannerBlockTest, MatchesItsTrailingBlankVariant) {
  const BannerCase& c = GetParam();
  // Guards the indexing of c.lines in the loop below.
  ASSERT_EQ(c.lines.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    // Index 8 is the author line, whose table entry is an empty placeholder; it is checked after
    // the loop.
    if (i == 8) continue;
    SCOPED_TRACE("stored line " + std::to_string(c.first + i));
    EXPECT_EQ(stored(c.first + i), c.lines[i]);
  }
  const std::size_t author = c.first + 8;
  const std::string_view line = body(stored(author));
  EXPECT_TRUE(line.starts_with("  ")) << line;
  EXPECT_NE(line.find_first_of("0123456789"), std::string_view::npos) << "the author line holds the year";
  EXPECT_EQ(trim_right(line), trim_right(body(stored(9)))) << "all blocks name the same author";
  if (c.author_width == 0) {
    EXPECT_NE(line.back(), ' ');
  } else {
    // Measured after conversion, so a letter that takes two bytes in UTF-8 counts as one column.
    EXPECT_EQ(width(author), c.author_width);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BannerBlockTest,
    testing::Values(
        BannerCase{"First", 1,
                   {"  *  \n", "  ** \n", "  *** \n", "  ****\n", "  *****\n", "  ALZURA \n", "  ******* \n",
                    kRule77, "", kRule77},
                   77},
        BannerCase{"Second", 121,
                   {"  * \n", "  ** \n", "  *** \n", "  **** \n", "  *****  \n", "  ALZURA  \n", "  ******* \n",
                    kRule78, "", kRule78},
                   78},
        BannerCase{"Third", 158,
                   {"  *  \n", "  ** \n", "  *** \n", "  **** \n", "  ***** \n", "  ALZURA \n", "  ******* \n",
                    kRule78, "", kRule78},
                   0},
        BannerCase{"Fourth", 191,
                   {"  *  \n", "  ** \n", "  *** \n", "  **** \n", "  ***** \n", "  ALZURA \n", "  ******* \n",
                    kRule78, "", kRule78},
                   78}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ManualLinesTest, TitleLineUsesTwoTabsAndCountsEachAsOneCharacter) {
  EXPECT_EQ(stored(12), "\t\t   ESTEREOGRAMAS Y TECNICAS DE VISIONADO                        \n");
  // 2 tabs, 3 blanks, 37 characters of title and 24 trailing blanks make 66. Expanding the tabs
  // would give a larger number.
  EXPECT_EQ(width(12), 66u);
}

// Widths of the layout, line by line. A range of widths is allowed only
// where the layout gives one.
struct WidthRange {
  // Stored line numbers, both ends included; a single line has first equal to last.
  std::size_t first, last;
  // Both bounds are allowed values, counted in CP437 bytes. Equal bounds ask for one exact width.
  std::size_t min_width, max_width;
  bool blank;  // the lines hold nothing but blanks
};

constexpr WidthRange kWidths[] = {
    // Essay.
    {11, 11, 77, 77, true},
    {12, 12, 66, 66, false},
    {13, 13, 77, 77, true},
    {14, 30, 77, 77, false},
    {31, 45, 78, 78, false},
    {46, 46, 78, 78, true},
    {47, 74, 78, 78, false},
    {75, 75, 78, 78, true},
    {76, 93, 78, 78, false},
    {94, 94, 78, 78, true},
    {95, 119, 78, 78, false},
    {120, 120, 2, 2, true},
    // Notes on the program.
    {131, 131, 78, 78, true},
    {132, 140, 78, 78, false},
    {141, 141, 2, 2, true},
    {142, 146, 78, 78, false},
    {147, 147, 7, 7, false},
    {148, 148, 2, 2, true},
    {149, 156, 78, 78, false},
    {157, 157, 2, 2, true},
    // Notes to the users.
    {168, 168, 78, 78, true},
    {169, 176, 78, 78, false},
    {177, 177, 2, 2, true},
    {178, 184, 78, 78, false},
    {185, 185, 2, 2, true},
    {186, 188, 30, 30, false},
    {189, 189, 78, 78, false},
    {190, 190, 2, 2, true},
    // Listing: the two introducing lines, then the padded later routines.
    {201, 201, 78, 78, false},
    {202, 202, 71, 71, false},
    {227, 233, 75, 77, false},
    {235, 254, 75, 77, false},
    {256, 262, 75, 77, false},
};

TEST(ManualLinesTest, LinesHaveTheWidthsOfTheLayout) {
  for (const WidthRange& r : kWidths) {
    for (std::size_t n = r.first; n <= r.last; ++n) {
      SCOPED_TRACE("stored line " + std::to_string(n));
      EXPECT_GE(width(n), r.min_width);
      EXPECT_LE(width(n), r.max_width);
      // Compared with the flag in both directions: a text line that became blank fails, and so
      // does a separator that gained text, even if the width stayed right.
      EXPECT_EQ(only_blanks(body(stored(n))), r.blank);
    }
  }
}

// Paragraphs of prose: first line, last line, and whether the first line is
// indented deeper than the others.
struct Paragraph {
  // Stored line numbers, both included. The end matters for broken words, which may not run past
  // it.
  std::size_t first, last;
  bool indented;
};

// The lines skipped between neighbouring paragraphs of one section, such as 46, 75, 94 and 141,
// are marked as blank in kWidths. If a line is added to the manual, both tables have to move
// together.
constexpr Paragraph kParagraphs[] = {
    {14, 45, true},   {47, 74, true},   {76, 93, true},   {95, 119, true},  {132, 140, false},
    {142, 147, true}, {149, 156, true}, {169, 176, true}, {178, 184, true},
};

TEST(ManualLinesTest, ProseLinesBeginWithTwoBlanksAndParagraphsWithFourOrFive) {
  for (const Paragraph& p : kParagraphs) {
    for (std::size_t n = p.first; n <= p.last; ++n) {
      SCOPED_TRACE("stored line " + std::to_string(n));
      const std::size_t blanks = leading_blanks(body(stored(n)));
      // The deeper indent is asked of the first line alone. The paragraph at 132 is marked as not
      // indented, so its first line must have exactly two blanks like the rest.
      if (n == p.first && p.indented) {
        EXPECT_TRUE(blanks == 4 || blanks == 5) << blanks << " blanks";
      } else {
        EXPECT_EQ(blanks, 2u);
      }
    }
  }
  // The contact lines and the note belong to no entry of kParagraphs, so their margin is checked
  // apart.
  for (std::size_t n : {186, 187, 188, 189}) {
    SCOPED_TRACE("stored line " + std::to_string(n));
    EXPECT_EQ(leading_blanks(body(stored(n))), 2u);
  }
}

TEST(ManualLinesTest, BrokenWordsContinueOnTheNextLineOfTheirParagraph) {
  // Works on UTF-8 bytes, so a byte of 0x80 or more is taken as part of an accented letter. The
  // cast is needed because a signed char would hold such bytes as negative numbers and the
  // comparison would fail.
  const auto is_letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
  };
  for (const Paragraph& p : kParagraphs) {
    for (std::size_t n = p.first; n <= p.last; ++n) {
      // Padding blanks follow the text up to the line's width, so the hyphen becomes the last
      // character only after trimming.
      const std::string_view text = trim_right(body(stored(n)));
      if (!text.ends_with('-')) continue;
      SCOPED_TRACE("stored line " + std::to_string(n));
      // Keeps the look at line n + 1 inside the same paragraph.
      ASSERT_LT(n, p.last) << "the last line of a paragraph cannot break a word";
      // The checks below read the second and third characters from the end.
      ASSERT_GE(text.size(), 3u);
      EXPECT_TRUE(is_letter(text[text.size() - 2]) && is_letter(text[text.size() - 3]))
          << "at least two letters stand before the hyphen";
      // Drops the margin of two blanks. Line n + 1 is not the first of its paragraph, so the
      // deeper indent does not arise here.
      const std::string_view next = body(stored(n + 1)).substr(2);
      ASSERT_FALSE(next.empty());
      EXPECT_TRUE(is_letter(next[0])) << "the word goes on at the start of the next line";
    }
  }
}

TEST(ManualLinesTest, NotesToUsersEndWithTheContactBlockAndNoteEachFollowedByAnEmptyLine) {
  // Works on the joined file, because the empty lines made by doubled feeds exist there and have
  // no stored number of their own.
  const std::string file = whole_file_cp437();
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each round cuts the text from start up to the next feed and moves start past that feed. Two
  // feeds in a row therefore give an empty string as a line.
  for (std::size_t end = file.find('\n'); end != std::string::npos; end = file.find('\n', start)) {
    lines.push_back(file.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 264u);
  // Any text after the last feed would not be in lines; start would then stop short of the file's
  // size.
  ASSERT_EQ(start, file.size()) << "the file ends with a line end";
  // In the file the section spans lines 168 to 192: its stored lines 168 to
  // 188, an empty line, the note, an empty line and the closing line.
  EXPECT_EQ(lines[188 - 1], std::string(body(app::to_cp437(stored(188)))));
  EXPECT_EQ(lines[189 - 1], "");
  EXPECT_EQ(lines[190 - 1], std::string(body(app::to_cp437(stored(189)))));
  EXPECT_EQ(lines[191 - 1], "");
  EXPECT_EQ(lines[192 - 1], "  ");
  EXPECT_EQ(lines[193 - 1], "  *  ") << "banner block 4 follows the section";
  EXPECT_EQ(stored(190), "  \n");
}

TEST(ManualLinesTest, ConvertsToCodePage437WithTheSpanishLettersAsSingleBytes) {
  std::string file;
  for (std::size_t n = 1; n <= kStoredLines; ++n) {
    SCOPED_TRACE("stored line " + std::to_string(n));
    // The conversion throws on a character it cannot map; doing it line by line lets the trace
    // name the line at fault.
    ASSERT_NO_THROW(file += app::to_cp437(stored(n)));
  }
  // 0xC2 and 0xC3 lead every UTF-8 sequence of these letters; none survives.
  EXPECT_EQ(file.find('\xC2'), std::string::npos);
  EXPECT_EQ(file.find('\xC3'), std::string::npos);
  for (char letter : {'\xA8' /* ¿ */, '\xA4' /* ñ */, '\xA1' /* í */, '\xA7' /* º */}) {
    // Each of these letters must occur somewhere in the file, which shows that the accents were
    // converted and not dropped. In the message, the mask removes the sign extension of a signed
    // char: 0xFFFFFFA8 is shown as a8.
    EXPECT_NE(file.find(letter), std::string::npos)
        << "byte 0x" << std::hex << (static_cast<unsigned>(letter) & 0xFF) << " missing";
  }
}

TEST(ManualLinesTest, OnlyTheTitleLineHoldsTabs) {
  for (std::size_t n = 1; n <= kStoredLines; ++n) {
    // The title line's tabs are compared in full by its own test.
    if (n == 12) continue;
    SCOPED_TRACE("stored line " + std::to_string(n));
    EXPECT_EQ(stored(n).find('\t'), std::string_view::npos);
  }
}

TEST(ManualListingTest, DeclaresTheGeneratorValuesInOrder) {
  constexpr std::string_view kNames[] = {"rep", "aleatorio", "aleatorio2", "maximo", "NPUNTOS", "paralelo"};
  // The names sit on consecutive lines, rep on 203 up to paralelo on 208.
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t n = 203 + i;
    SCOPED_TRACE("stored line " + std::to_string(n));
    const std::string_view line = body(stored(n));
    const std::size_t at = line.find(kNames[i]);
    ASSERT_NE(at, std::string_view::npos) << line;
    const std::size_t after = at + kNames[i].size();
    ASSERT_LT(after, line.size());
    // Looks at the character after the name. "aleatorio" found inside "aleatorio2" is followed by
    // '2' and fails, so the two declarations cannot be mistaken for each other.
    EXPECT_TRUE(line[after] == '=' || line[after] == '[' || line[after] == ' ')
        << "the name stands alone: " << line;
  }
}

TEST(ManualListingTest, EveryRoutineIsPrecededByALineOfOneToThreeBlanks) {
  std::vector<std::string_view> routines;
  for (std::size_t n = 203; n <= kStoredLines; ++n) {
    const std::string_view line = body(stored(n));
    if (!line.starts_with("void ")) continue;
    SCOPED_TRACE("stored line " + std::to_string(n));
    // Takes what stands between "void " (5 characters) and the parenthesis: in "void genera(" the
    // parenthesis is at 11, so 6 characters are kept.
    routines.push_back(line.substr(5, line.find('(') - 5));
    const std::string_view before = body(stored(n - 1));
    // The empty case is tested apart, because only_blanks accepts an empty text.
    EXPECT_TRUE(!before.empty() && before.size() <= 3 && only_blanks(before));
  }
  // Comparing the whole list fixes the order of the routines and also fails on an extra one.
  EXPECT_EQ(routines, (std::vector<std::string_view>{"genera", "adelante", "atras", "rastrealinea", "pantalla"}));
}

TEST(ManualListingTest, DeclarationsAndFirstRoutinesCarryNoTrailingBlanks) {
  for (std::size_t n = 203; n <= 225; ++n) {
    const std::string_view line = body(stored(n));
    // Skips an empty body as well, so back() below has a character to read.
    if (only_blanks(line)) continue;  // the separator lines
    SCOPED_TRACE("stored line " + std::to_string(n));
    EXPECT_NE(line.back(), ' ');
  }
}

TEST(ManualListingTest, BracesBalance) {
  int depth = 0;
  for (std::size_t n = 203; n <= kStoredLines; ++n) {
    for (char c : body(stored(n))) {
      if (c == '{') ++depth;
      if (c == '}') --depth;
      // Checked after each character, so a closing brace ahead of its opening one fails although
      // the totals agree: "}{" ends at 0 but passes through -1.
      ASSERT_GE(depth, 0) << "stored line " << n;
    }
  }
  EXPECT_EQ(depth, 0);
}

// The statements that carry the generator's behaviour, in listing order.
TEST(ManualListingTest, StatesTheGeneratorAsItWorks) {
  // Leading blanks are part of the match, trailing ones are trimmed before comparing. Some
  // statements stand twice, such as " k=NPUNTOS*salto;"; each copy is looked for after the head of
  // its own routine.
  constexpr std::string_view kStatements[] = {
      "void genera(unsigned ini,unsigned fin)",
      " d=fin-ini;",
      " r=random(rep-d);",
      " for(i=ini;i<fin;i++) aleatorio[i]=aleatorio2[r+i-ini];",
      "void adelante(unsigned ini,unsigned salto)",
      " k=NPUNTOS*salto;",
      " for(i=maximo;i>ini;i--) aleatorio[i+k]=aleatorio[i];",
      " maximo+=k;",
      " genera(ini,ini+k);",
      "void atras(unsigned ini,unsigned salto)",
      " k=NPUNTOS*salto;",
      " for(i=ini;i<maximo;i++) aleatorio[i]=aleatorio[i+k];",
      " maximo-=k;",
      "void rastrealinea(unsigned numlin)",
      " anterior=0;",
      " maximo=rep;",
      " cogepatron(aleatorio,numlin,0,2*maximo);",
      " cogepatron(aleatorio2,numlin,0,2*maximo);",
      " j=0;",
      " for(x=0;x<640;x++)",
      "  color=getpixel(x,numlin);",
      "  if(paralelo) nivel=15-color;",
      "  else nivel=color;",
      "  if(nivel<anterior) adelante(j,anterior-nivel);",
      "  else if(nivel>anterior) atras(j,nivel-anterior);",
      "  anterior=nivel;",
      "  putpixel(x,numlin,aleatorio[j]);",
      "  j=(j+1)%maximo;",
      "void pantalla(void)",
      " for(i=0;i<=480;i++)",
      "  if(i&1) rastrealinea(i);",
      "  else rastrealinea(480-i);",
  };
  // Moves forward only and is shared by all statements, which is what turns the search into a
  // check of order. Lines between two statements may hold anything.
  std::size_t n = 203;
  for (std::string_view statement : kStatements) {
    while (n <= kStoredLines && trim_right(body(stored(n))) != statement) ++n;
    EXPECT_LE(n, kStoredLines) << "missing or out of order: " << statement;
    // After a miss the whole listing has been used up, so going on would report each later
    // statement as missing too.
    if (n > kStoredLines) return;
    // Steps past the matched line, so one line cannot satisfy two statements.
    ++n;
  }
}

// Code page 437 conversion.
struct Cp437Case {
  const char* name;
  std::string_view utf8;
  std::string_view cp437;
};

void PrintTo(const Cp437Case& c, std::ostream* os) { *os << c.name; }

class ToCp437Test : public testing::TestWithParam<Cp437Case> {};

TEST_P(ToCp437Test, Converts) { EXPECT_EQ(app::to_cp437(GetParam().utf8), GetParam().cp437); }

// The NUL case gives its length, since a view made from the bare literal would end at the NUL. The
// mixed text is split into pieces because a hex escape takes in all hex digits that follow: "\xA8"
// joined to "A" would be read as one escape. É keeps its accent through byte 0x90, while Á, Í, Ó
// and Ú fall back to the plain letter.
INSTANTIATE_TEST_SUITE_P(
    Texts, ToCp437Test,
    testing::Values(Cp437Case{"Empty", "", ""},
                    Cp437Case{"AsciiWithControlsUnchanged", "a\tB ~%\n\n", "a\tB ~%\n\n"},
                    Cp437Case{"NulPassesThrough", std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
                    Cp437Case{"LowerVowels", "áéíóú", "\xA0\x82\xA1\xA2\xA3"},
                    Cp437Case{"Diaeresis", "üÜ", "\x81\x9A"},
                    Cp437Case{"Enye", "ñÑ", "\xA4\xA5"},
                    Cp437Case{"OpeningMarks", "¿¡", "\xA8\xAD"},
                    Cp437Case{"Ordinals", "ºª", "\xA7\xA6"},
                    Cp437Case{"Guillemets", "«»", "\xAE\xAF"},
                    Cp437Case{"CapitalEAcute", "É", "\x90"},
                    Cp437Case{"CapitalsWithoutACp437FormLoseTheAccent", "ÁÍÓÚ", "AIOU"},
                    Cp437Case{"MixedText", "¿Año nº 5?", "\xA8" "A" "\xA4" "o n" "\xA7" " 5?"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RejectCase {
  const char* name;
  std::string_view utf8;
};

void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

class ToCp437RejectTest : public testing::TestWithParam<RejectCase> {};

TEST_P(ToCp437RejectTest, Throws) { EXPECT_THROW(app::to_cp437(GetParam().utf8), std::invalid_argument); }

// The first three texts are valid UTF-8 for characters that have no code page 437 byte. The others
// are malformed: "\xC0\xAF" is a two-byte form of '/', and "\xED\xA0\x80" encodes the surrogate
// U+D800. The last case is an ñ already converted; as UTF-8 it is a lone continuation byte, so
// converting a text twice fails instead of garbling it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ToCp437RejectTest,
    testing::Values(RejectCase{"LetterWithoutACp437Byte", "ã"},
                    RejectCase{"EuroSign", "€"},
                    RejectCase{"FourByteCharacter", "\xF0\x9F\x98\x80"},
                    RejectCase{"LoneContinuationByte", "a\x80"},
                    RejectCase{"TruncatedAtEnd", "a\xC3"},
                    RejectCase{"ContinuationMissing", "\xC3z"},
                    RejectCase{"OverlongSlash", "\xC0\xAF"},
                    RejectCase{"EncodedSurrogate", "\xED\xA0\x80"},
                    RejectCase{"InvalidLeadByte", "\xFF"},
                    RejectCase{"RawCp437ByteAlreadyConverted", "\xA4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToCp437ErrorTest, NamesTheOffsetOfTheOffendingCharacter) {
  try {
    app::to_cp437("abc€");
    // Without this a call that does not throw would leave the test without a single check and let
    // it pass.
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    // Offsets count bytes from 0: "abc" takes 0 to 2, so the euro sign starts at 3.
    EXPECT_NE(std::string(e.what()).find("byte 3"), std::string::npos) << e.what();
  }
}

}  // namespace
