// The one kind of error the text library raises: a short reason, lower case, without
// a trailing full stop, for the caller to put after "NAME: ".
#pragma once

#include <stdexcept>
#include <string>

namespace text_depth {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace text_depth
