// The plain words of CLI11's refusals.
#include "alz/usage_errors.h"

#include <CLI/CLI.hpp>
#include <sstream>
#include <string_view>
#include <vector>

namespace alz {

namespace {

// Rewrites the messages of CLI11's exceptions in plain words by taking their English text apart.
// report_parse_error separates help and version from refusals, usage_error_line puts the program
// and the given command in front, and words_of does the rewriting, testing the exception's type
// first and the form of its text second. A message of a known type but an unfamiliar form drops
// through to the later branches and at worst comes out in CLI11's own words. The numbers added to
// search positions are the lengths of the phrases searched for, so phrase and number must change
// together.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "2.000000" and "0.500000" as "2" and "0.5": CLI11 writes its range ends with
// std::to_string.
std::string trimmed_number(std::string word) {
  // Zeros may be cut only after a decimal point: "100" would shrink to "1", and "1.5e10" to
  // "1.5e1".
  if (word.find('.') == std::string::npos || word.find_first_of("eE") != std::string::npos) return word;
  while (!word.empty() && word.back() == '0') word.pop_back();
  // "2.000000" has become "2." by now and loses its point too.
  if (!word.empty() && word.back() == '.') word.pop_back();
  return word;
}

// The subcommands, in the order they were added: "make, convert, anim, ...".
std::string command_list(const CLI::App& app) {
  std::string list;
  // The filter that accepts everything asks for all the subcommands; the call without a filter
  // returns just the parsed ones.
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (!list.empty()) list += ", ";
    list += command->get_name();
  }
  return list;
}

// The subcommand that was parsed, if any.
const CLI::App* given_command(const CLI::App& app) {
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (command->parsed()) return command;
  }
  return nullptr;
}

// What a value of an option's type is, in words: "a whole number", ...
std::string kind_of(const std::string& type) {
  // Prefixes are compared because the type name can carry the option's checks behind it, as in
  // "UINT:UINT in [1 - 65535]".
  if (starts_with(type, "UINT")) return "a whole number, 0 or more";
  if (starts_with(type, "INT")) return "a whole number";
  if (starts_with(type, "FLOAT")) return "a number";
  return "a value it takes";
}

const CLI::Option* option_named(const CLI::App* command, const std::string& name) {
  // No command given means no option to look up; the caller then falls back on general words.
  if (command == nullptr) return nullptr;
  for (const CLI::Option* option : command->get_options()) {
    if (option->check_name(name) || option->get_name() == name) return option;
  }
  return nullptr;
}

// Whether an error is of a kind (CLI11 names some errors by the command they arose in,
// so the kind is told by the type).
template <typename Kind>
bool is(const CLI::Error& error) {
  // The pointer form of the cast yields null on a mismatch instead of throwing, and it accepts
  // types derived from Kind as well.
  return dynamic_cast<const Kind*>(&error) != nullptr;
}

// The words of one refusal, without the program's name.
std::string words_of(const CLI::Error& error, const CLI::App* app) {
  const std::string what = error.what();
  const CLI::App* command = app != nullptr ? given_command(*app) : nullptr;

  if (is<CLI::RequiredError>(error)) {
    if (starts_with(what, "A subcommand is required") || starts_with(what, "Requires at least 1 subcommand")) {
      std::string list = app != nullptr ? " (the commands are " + command_list(*app) + ")" : "";
      // Words the parser could not place are left in remaining(); the first of them is taken for
      // the mistyped command.
      if (app != nullptr && !app->remaining().empty()) {
        return "'" + app->remaining().front() + "' is not a command" + list;
      }
      return "no command given" + list;
    }
    const auto is_required = what.rfind(" is required");
    // The phrase has 12 characters and must end the message: in "--output is required" it starts
    // at 8, and 8 + 12 is the full length of 20. The result is "the option --output is missing".
    if (is_required != std::string::npos && is_required + 12 == what.size()) {
      const std::string option = what.substr(0, is_required);
      return (starts_with(option, "-") ? "the option " : "the argument ") + option + " is missing";
    }
  }
  if (is<CLI::ConversionError>(error)) {
    // "Could not convert: --seed = -1"
    constexpr std::string_view kCould = "Could not convert: ";
    if (starts_with(what, kCould)) {
      const std::string rest = what.substr(kCould.size());
      // The first " = " divides the two, so a value that contains the same characters stays whole.
      // For --seed = -1 the outcome is "--seed: '-1' is not a whole number, 0 or more".
      const auto equals = rest.find(" = ");
      if (equals != std::string::npos) {
        const std::string option = rest.substr(0, equals), value = rest.substr(equals + 3);
        const CLI::Option* found = option_named(command, option);
        const std::string kind = found != nullptr ? kind_of(found->get_type_name()) : "a value it takes";
        return option + ": '" + value + "' is not " + kind;
      }
    }
    // "The value X is not an allowed value for NAME"
    constexpr std::string_view kValue = "The value ";
    const auto allowed = what.find(" is not an allowed value for ");
    if (starts_with(what, kValue) && allowed != std::string::npos) {
      return what.substr(allowed + 29) + ": '" + what.substr(kValue.size(), allowed - kValue.size()) +
             "' is not a value it takes";
    }
  }
  if (is<CLI::ValidationError>(error)) {
    // "--period: Value 1e3 not in range 2 to 2000", "--method: x not in {a,b}"
    const auto colon = what.find(": ");
    // Without a colon the option stays empty and the whole message is examined as the rest.
    const std::string option = colon != std::string::npos ? what.substr(0, colon) : "";
    const std::string rest = colon != std::string::npos ? what.substr(colon + 2) : what;
    constexpr std::string_view kValue = "Value ";
    const auto range = rest.find(" not in range ");
    // From "Value 1e3 not in range 2 to 2000" this takes the value "1e3" and the ends "2 to 2000",
    // which are then split at " to ".
    if (starts_with(rest, kValue) && range != std::string::npos) {
      const std::string value = rest.substr(kValue.size(), range - kValue.size());
      const std::string ends = rest.substr(range + 14);
      const auto to = ends.find(" to ");
      if (to != std::string::npos) {
        return option + ": " + value + " is not between " + trimmed_number(ends.substr(0, to)) + " and " +
               trimmed_number(ends.substr(to + 4));
      }
    }
    const auto in_set = rest.find(" not in {");
    if (in_set != std::string::npos && rest.back() == '}') {
      // The 10 taken off is the phrase's nine characters plus the closing brace: "x not in {a,b}"
      // has 14 characters with the phrase at 1, which leaves 3 for "a,b".
      std::string set = rest.substr(in_set + 9, rest.size() - in_set - 10);
      // The search goes on two characters further, past the comma and the space just put in, so
      // the same comma is not found again.
      for (std::size_t at = set.find(','); at != std::string::npos; at = set.find(',', at + 2)) set.replace(at, 1, ", ");
      return option + ": '" + rest.substr(0, in_set) + "' is not one of " + set;
    }
    // Other checks keep CLI11's wording behind the option's name; with no name, the general ending
    // below applies.
    if (!option.empty()) return option + ": " + rest;
  }
  if (is<CLI::ExtrasError>(error)) {
    // "The following argument(s) was/were not expected: a b"
    const auto colon = what.find(": ");
    if (colon != std::string::npos) {
      // CLI11 lists them last first.
      std::vector<std::string> list;
      std::istringstream split(what.substr(colon + 2));
      // Inserting at the front turns the order round again, so "b a" is told as "a b".
      for (std::string word; split >> word;) list.insert(list.begin(), word);
      std::string words;
      for (const auto& word : list) words += (words.empty() ? "" : " ") + word;
      // Only a single word is told as an unknown option. A lone "-" is left out, since it stands
      // for a standard stream and is no option.
      if (words.find(' ') == std::string::npos && starts_with(words, "-") && words != "-") {
        return "there is no option " + words;
      }
      return std::string(words.find(' ') != std::string::npos ? "unexpected words: " : "unexpected word: ") + words;
    }
  }
  if (is<CLI::ArgumentMismatch>(error)) {
    // "--period: 1 required UINT:UINT in [1 - 65535] missing"
    const auto colon = what.find(": ");
    if (colon != std::string::npos && what.size() > 8 && what.compare(what.size() - 8, 8, " missing") == 0 &&
        what.find(" required ", colon) != std::string::npos) {
      // The count is the word right after the colon and its space: "1" in "--period: 1 required",
      // giving "--period needs a value".
      const std::string count = what.substr(colon + 2, what.find(' ', colon + 2) - colon - 2);
      return what.substr(0, colon) + (count == "1" ? " needs a value" : " needs " + count + " values");
    }
    // "Expected exactly 1 arguments to --period, got 0"
    const auto to = what.find(" arguments to ");
    const auto got = what.rfind(", got ");
    if (starts_with(what, "Expected ") && to != std::string::npos && got != std::string::npos && got > to) {
      const std::string option = what.substr(to + 14, got - to - 14);
      const std::string count = what.substr(9, to - 9);  // "exactly 1", "at least 2"
      if (count == "exactly 1") return option + " needs a value";
      return option + " needs " + count + " values, and " + what.substr(got + 6) + " were given";
    }
  }
  if (is<CLI::ExcludesError>(error)) {
    // "--wiggle excludes --relief" becomes "--wiggle cannot be given with --relief".
    const auto at = what.find(" excludes ");
    if (at != std::string::npos) return what.substr(0, at) + " cannot be given with " + what.substr(at + 10);
  }
  if (is<CLI::RequiresError>(error)) {
    const auto at = what.find(" requires ");
    if (at != std::string::npos) return what.substr(0, at) + " needs " + what.substr(at + 10) + " as well";
  }
  // Returned ahead of the lowering below, so the message keeps its first letter.
  if (is<CLI::FileError>(error)) return what;
  // Anything else in CLI11's own words, as a sentence fragment like the others.
  std::string text = what;
  // Lowers a leading capital only when no second capital follows: "File" becomes "file", while a
  // name in capitals such as "TEXT" stays.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string usage_error_line(const CLI::Error& error, const std::string& program, const CLI::App* app) {
  std::string line = program + ": ";
  if (app != nullptr) {
    // With a command given, the line begins like "alz: make: "; without one, or without app, the
    // program stands alone.
    if (const CLI::App* command = given_command(*app)) line += command->get_name() + ": ";
  }
  return line + words_of(error, app);
}

int report_parse_error(const CLI::App& app, const CLI::ParseError& error, std::ostream& out, std::ostream& err,
                       const std::string& program) {
  // CLI11 also throws for --help and --version, with the success code; app.exit prints their text.
  if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    app.exit(error, out, err);
    return 0;
  }
  err << usage_error_line(error, program, &app) << '\n';
  // The hint names the given command's own help, such as 'alz make --help', or the program's when
  // no command was recognised.
  const CLI::App* command = given_command(app);
  err << program << ": see '" << program << (command != nullptr ? " " + command->get_name() : std::string()) +
             " --help'\n";
  err.flush();
  return 2;
}

}  // namespace alz
