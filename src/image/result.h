// Results of the image codecs: a value, or an error made of a named problem and a
// short human reason. Nothing here prints; the caller words the line it shows
// around the reason ("NAME: reason").
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace image {

enum class Problem {
  unknown_format,    // none of the formats read here (nor PCX, which the engine decodes)
  not_handled,       // a PCX picture given to a reader of this library
  truncated,         // the data stop before the picture is complete
  corrupt,           // the data break the format's rules
  unsupported,       // a valid file of a kind these codecs do not read
  empty,             // a width or height of 0
  too_large,         // above the pixel or width limit, refused before allocating
  out_of_memory,     // an allocation failed
  bad_argument,      // a writer was given inconsistent input
};

/// The standard wording of a problem, used when there is nothing more to say.
const char* describe(Problem problem);

struct Error {
  Problem problem;
  std::string reason;  // short, lower case, no trailing full stop
};

/// Builds an error whose reason is the standard wording of its problem.
inline Error error_of(Problem problem) { return Error{problem, describe(problem)}; }

/// A decoded value or the reason there is none.
template <typename T>
class Result {
 public:
  Result(T value) : content_(std::move(value)) {}          // NOLINT: implicit on purpose
  Result(Error error) : content_(std::move(error)) {}      // NOLINT: implicit on purpose

  bool ok() const { return content_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(content_); }
  const T& value() const& { return std::get<0>(content_); }
  T&& value() && { return std::get<0>(std::move(content_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(content_); }

 private:
  std::variant<T, Error> content_;
};

}  // namespace image
