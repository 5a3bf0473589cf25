#include "alz/number_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <system_error>

namespace alz {

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The word with the leading zeros of its digits dropped, so that CLI11's reading
// (which takes a leading 0 for octal and 0x for hexadecimal) sees plain decimal.
std::string decimal_word(std::string word) {
  const std::size_t digits = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
  if (word.size() == digits) throw CLI::ValidationError(word + " is not a whole number");
  for (std::size_t i = digits; i < word.size(); ++i)
    if (word[i] < '0' || word[i] > '9') throw CLI::ValidationError(word + " is not a whole number");
  std::size_t first = word.find_first_not_of('0', digits);
  if (first == std::string::npos) first = word.size() - 1;  // all zeros: keep one
  return word.substr(0, digits) + word.substr(first);
}

// Nothing: the word is left to CLI11's reading; only a number that is not finite,
// or too large for a double, is refused.
std::string finite_word(std::string& word) {
  double value = 0;
  const char* begin = word.data();
  const char* const end = word.data() + word.size();
  if (begin != end && *begin == '+') ++begin;  // from_chars takes no plus sign
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (stop != end || error == std::errc::invalid_argument) return {};
  if (error == std::errc::result_out_of_range) return word + " is out of range";
  if (!std::isfinite(value)) return word + " is not a finite number";
  return {};
}

void add_readings(CLI::App& app) {
  for (CLI::Option* option : app.get_options()) {
    const std::string type = option->get_type_name();
    if (starts_with(type, "INT") || starts_with(type, "UINT"))
      option->transform(CLI::Validator([](std::string& word) { word = decimal_word(word); return std::string(); }, ""));
    else if (starts_with(type, "FLOAT"))
      option->transform(CLI::Validator(finite_word, ""));
  }
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) add_readings(*command);
}

}  // namespace

void read_numbers_as_written(CLI::App& app) { add_readings(app); }

}  // namespace alz
