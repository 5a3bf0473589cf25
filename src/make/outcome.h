// The result of a step that can fail: a value, or the reason there is none.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace make_core {

/// The reason given when memory runs out, by the make core and every front end.
inline constexpr char kNotEnoughMemory[] = "not enough memory";

/// A value or the short reason there is none (lower case, no full stop).
template <typename T>
struct Outcome {
  std::variant<T, std::string> content;
  Outcome(T value) : content(std::move(value)) {}              // NOLINT: implicit on purpose
  Outcome(std::string reason) : content(std::move(reason)) {}  // NOLINT: implicit on purpose
  bool ok() const { return content.index() == 0; }
  T& value() { return std::get<0>(content); }
  const T& value() const { return std::get<0>(content); }
  const std::string& reason() const { return std::get<1>(content); }
};

}  // namespace make_core
