// The one kind of error the mesh library raises: a short reason, lower case, without
// a trailing full stop, for the caller to put after "NAME: ".
#pragma once

#include <stdexcept>
#include <string>

namespace mesh_depth {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace mesh_depth
