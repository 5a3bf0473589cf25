// Command lines CLI11 refuses, in plain words: a program with options of every kind
// alz has (a whole number in a range, a real in a range, an unsigned seed, a word
// from a set, required options and arguments) and the line each refusal prints.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "alz/number_options.h"
#include "alz/usage_errors.h"

namespace {

// One `alz`-like command line parser and the variables it fills. The options hold references to
// these fields, so the object has to stay in place while `app` is in use.
struct Program {
  CLI::App app{"test", "alz"};
  std::vector<std::string> inputs;
  std::string output, method = "classic";
  unsigned period = 100;
  std::uint32_t seed = 1;
  double fps = 10;
  bool flag_a = false, flag_b = false;

  Program() {
    // Exactly one command must be given, so an empty command line is refused instead of parsing to
    // nothing.
    app.require_subcommand(1);
    app.fallthrough(false);
    CLI::App* make = app.add_subcommand("make", "make");
    make->add_option("DEPTH", inputs, "inputs")->required();
    make->add_option("-o,--output", output, "output")->required();
    make->add_option("--period", period, "period")->check(CLI::Range(1u, 65535u));
    make->add_option("--seed", seed, "seed");
    make->add_option("--method", method, "method")->check(CLI::IsMember({"classic", "linked"}));
    CLI::Option* a = make->add_flag("--alpha", flag_a, "a");
    // CLI11 records an exclusion on both options, so the pair is refused in either order.
    make->add_flag("--beta", flag_b, "b")->excludes(a);
    CLI::App* anim = app.add_subcommand("anim", "anim");
    anim->add_option("FRAME", inputs, "frames")->required();
    anim->add_option("--fps", fps, "fps")->check(CLI::Range(0.01, 100.0));
    app.add_subcommand("convert", "convert");
    alz::read_numbers_as_written(app);
  }

  // The line and the status of a command line, and what goes to each stream.
  std::string refusal(std::vector<std::string> words, int* status = nullptr, std::string* out_text = nullptr,
                      std::string* err_text = nullptr) {
    // CLI11 takes a vector of arguments last word first and without the program name: `make
    // in.png` is passed as `in.png`, `make`.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
      // Help arrives in the handler below too, because CLI11 throws its help request as a kind of
      // `ParseError`.
      app.parse(reversed);
    } catch (const CLI::ParseError& e) {
      std::ostringstream out, err;
      const int code = alz::report_parse_error(app, e, out, err, "alz");
      if (status != nullptr) *status = code;
      if (out_text != nullptr) *out_text = out.str();
      if (err_text != nullptr) *err_text = err.str();
      // The line is built a second time, apart from the report, so a caller can compare it with
      // what went to `err`.
      return alz::usage_error_line(e, "alz", &app);
    }
    // An accepted command line gives an empty line and leaves `status` and both texts as the
    // caller set them.
    return "";
  }
};

TEST(UsageErrors, EachRefusalIsToldInPlainWords) {
  struct Case {
    std::vector<std::string> words;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"frob"}, "alz: 'frob' is not a command (the commands are make, anim, convert)"},
      {{}, "alz: no command given (the commands are make, anim, convert)"},
      {{"make", "in.png", "-o", "x.png", "--period", "99999"}, "alz: make: --period: 99999 is not between 1 and 65535"},
      {{"make", "in.png", "-o", "x.png", "--period", "1e3"}, "alz: make: --period: 1e3 is not a whole number"},
      {{"make", "in.png", "-o", "x.png", "--seed", "-1"}, "alz: make: --seed: '-1' is not a whole number, 0 or more"},
      {{"make", "in.png", "-o", "x.png", "--method", "foo"}, "alz: make: --method: 'foo' is not one of classic, linked"},
      {{"make", "in.png"}, "alz: make: the option --output is missing"},
      {{"make", "-o", "x.png"}, "alz: make: the argument DEPTH is missing"},
      {{"make", "in.png", "-o", "x.png", "--period"}, "alz: make: --period needs a value"},
      {{"make", "in.png", "-o", "x.png", "--frob"}, "alz: make: there is no option --frob"},
      {{"make", "in.png", "-o", "x.png", "--alpha", "--beta"}, "alz: make: --alpha cannot be given with --beta"},
      {{"anim", "f.png", "--fps", "0"}, "alz: anim: --fps: 0 is not between 0.01 and 100"},
      {{"convert", "a", "b"}, "alz: convert: unexpected words: a b"},
  };
  for (const auto& c : cases) {
    // A new program for each case, so no parsed value or option count carries over from the one
    // before.
    Program program;
    std::string words;
    for (const auto& w : c.words) words += w + " ";
    // Starts at a value no case expects, so a command line accepted by mistake fails the status
    // check as well.
    int status = -1;
    std::string out, err;
    EXPECT_EQ(program.refusal(c.words, &status, &out, &err), c.line) << words;
    EXPECT_EQ(status, 2) << words;
    EXPECT_EQ(out, "") << words;
    // The line, then where to look.
    const std::string command = c.words.empty() || c.line.rfind("alz: '", 0) == 0 ? "" : " " + c.words.front();
    // The hint names the command only once one is recognised: `make in.png` ends in `see 'alz make
    // --help'`, while `frob`, whose line starts with `alz: '`, and an empty command line end in
    // `see 'alz --help'`. The empty check also keeps `front()` off an empty vector.
    EXPECT_EQ(err, c.line + "\nalz: see 'alz" + command + " --help'\n") << words;
  }
}

TEST(UsageErrors, HelpStillGoesToStandardOutput) {
  Program program;
  int status = -1;
  std::string out, err;
  program.refusal({"make", "--help"}, &status, &out, &err);
  EXPECT_EQ(status, 0);
  // `--period` belongs to `make`, so finding it shows that the help printed is that of the
  // command.
  EXPECT_NE(out.find("--period"), std::string::npos);
  EXPECT_EQ(err, "");
}

TEST(UsageErrors, WithoutTheProgramTheProblemIsStillNamed) {
  // With no app passed, only the exception's own text is at hand: the option's type is unknown, so
  // the wording is vaguer than the `--seed` case in the table.
  EXPECT_EQ(alz::usage_error_line(CLI::ConversionError("Could not convert: --seed = -1"), "alz"),
            "alz: --seed: '-1' is not a value it takes");
  // The limits stand in the message itself, so the range can still be told.
  EXPECT_EQ(alz::usage_error_line(CLI::ValidationError("--period: Value 1e3 not in range 1 to 65535"), "alz"),
            "alz: --period: 1e3 is not between 1 and 65535");
  EXPECT_EQ(alz::usage_error_line(CLI::RequiredError("A subcommand is required"), "alz"), "alz: no command given");
}

}  // namespace
