// The parameters text of the linked method, and the reader of every text.
#include "make/parameters.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace make_core {

namespace {

// Writes the linked method's settings as key=value words and reads such texts back for both
// methods. parse_parameters splits the text at spaces, refuses malformed or repeated words, hands
// each known key's value to a strict number reader and finally checks the values that depend on
// each other. The first problem ends the reading with its reason. Words and keys are views into
// the caller's text, so nothing is copied until a message is built.
std::string shortest(double value) {
  std::array<char, 64> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return "nan";
  return std::string(text.data(), end);
}

/// A whole decimal integer from `low` to `high`, no sign other than a leading minus.
template <typename T>
std::optional<T> whole_number(std::string_view word, T low, T high) {
  // long long holds the whole range of both int and std::uint32_t, so the bounds can be compared
  // before narrowing.
  long long value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // Stopping early is a failure, so "12x" is refused, as are an empty word and a number too large
  // for long long.
  if (word.empty() || error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  if (value < static_cast<long long>(low) || value > static_cast<long long>(high)) return std::nullopt;
  return static_cast<T>(value);
}

/// A finite decimal number written whole (as std::to_chars writes it).
std::optional<double> real_number(std::string_view word) {
  double value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // std::from_chars also reads "inf" and "nan", which the finite test turns away.
  if (word.empty() || error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    // Runs of spaces yield no empty words. Only the space separates; a tab stays part of its word.
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    // For the last word find returns npos, which min turns into the end of the text.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string bad_value(std::string_view key, std::string_view value) {
  return "a bad " + std::string(key) + " '" + std::string(value) + "'";
}

}  // namespace

std::string parameters_text(const LinkedParameters& p) {
  return "method=linked eye-px=" + shortest(p.eye_px) + " mu=" + shortest(p.mu) +
         " oversample=" + std::to_string(p.oversample) + " seed=" + std::to_string(p.seed);
}

Outcome<Parameters> parse_parameters(std::string_view text) {
  Parameters p;
  // Kept apart from p.method, whose default of classic would hide that no method was given.
  std::optional<Method> method;
  std::set<std::string_view> seen;
  for (const std::string_view word : words_of(text)) {
    // The first "=" splits the word, so "a=b=c" has the value "b=c"; an empty key is refused.
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos || equals == 0) return "a word without key=value: '" + std::string(word) + "'";
    const std::string_view key = word.substr(0, equals);
    const std::string_view value = word.substr(equals + 1);
    // This runs before the key is recognised, so an unknown key given twice is refused too.
    if (!seen.insert(key).second) return std::string(key) + " given twice";
    if (key == "method") {
      if (value == "classic") {
        method = Method::classic;
      } else if (value == "linked") {
        method = Method::linked;
      } else {
        return "an unknown method '" + std::string(value) + "'";
      }
    } else if (key == "period") {
      // The condition tests whether the optional was filled, not the number in it, so a legitimate
      // 0, as in depth=0, passes.
      if (!(p.period = whole_number<int>(value, kMinPeriod, kMaxPeriod))) return bad_value(key, value);
    } else if (key == "depth") {
      if (!(p.depth = whole_number<int>(value, 0, kMaxDepth))) return bad_value(key, value);
    } else if (key == "cross-eyed") {
      const auto flag = whole_number<int>(value, 0, 1);
      if (!flag) return bad_value(key, value);
      // cross-eyed=0 stores false, which stays distinct from the key being absent.
      p.cross_eyed = *flag == 1;
    } else if (key == "seed") {
      if (!(p.seed = whole_number<std::uint32_t>(value, 0, std::numeric_limits<std::uint32_t>::max()))) {
        return bad_value(key, value);
      }
    } else if (key == "eye-px") {
      p.eye_px = real_number(value);
      // The empty case is tested first, so the value is read only when there is one.
      if (!p.eye_px || !(*p.eye_px > 0)) return bad_value(key, value);
    } else if (key == "mu") {
      p.mu = real_number(value);
      if (!p.mu || !(*p.mu > 0 && *p.mu < 1)) return bad_value(key, value);
    } else if (key == "guides") {
      if (!(p.guides = whole_number<int>(value, 0, 65535))) return bad_value(key, value);
    } else if (key == "oversample") {
      if (!(p.oversample = whole_number<int>(value, 1, 64))) return bad_value(key, value);
    }
  }
  // Keys are not matched against the method: a linked text that also carries a period is accepted.
  if (!method) return std::string("no method");
  p.method = *method;
  // Each number can be in range while the pair is not, and the pair can be judged only after the
  // loop because words come in any order. A depth or period alone skips this check.
  if (p.period && p.depth) {
    Settings settings;
    settings.period = static_cast<unsigned>(*p.period);
    settings.depth = static_cast<unsigned>(*p.depth);
    if (const auto error = check(settings)) return error->describe();
  }
  return p;
}

}  // namespace make_core
