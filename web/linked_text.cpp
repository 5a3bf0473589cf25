// The linked parameters text with printf and strtod in place of to_chars.
#include "web/linked_text.h"

#include <cstdio>
#include <cstdlib>

namespace web {

std::string shortest_number(double value) {
  char text[64];
  // The fewest significant digits that read back as the value: at most 17 for a double.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  const std::string scientific = text;
  // The same digits written out in full: d.ddde±XX taken apart.
  std::string sign, digits;
  std::size_t at = 0;
  if (scientific[at] == '-') {
    sign = "-";
    ++at;
  }
  for (; at < scientific.size() && scientific[at] != 'e'; ++at) {
    if (scientific[at] != '.') digits += scientific[at];
  }
  const int exponent = std::atoi(scientific.c_str() + at + 1);
  std::string fixed;
  if (exponent >= 0) {
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      // A whole number: to_chars writes its exact value, not the digits padded.
      char exact[400];
      std::snprintf(exact, sizeof exact, "%.0f", value < 0 ? -value : value);
      fixed = exact;
    } else {
      fixed = digits.substr(0, whole) + "." + digits.substr(whole);
    }
  } else {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  fixed = sign + fixed;
  return fixed.size() <= scientific.size() ? fixed : scientific;
}

std::string linked_parameters_text(const make_core::LinkedParameters& p) {
  return "method=linked eye-px=" + shortest_number(p.eye_px) + " mu=" + shortest_number(p.mu) +
         " oversample=" + std::to_string(p.oversample) + " seed=" + std::to_string(p.seed);
}

}  // namespace web
