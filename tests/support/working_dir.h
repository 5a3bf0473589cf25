// A working directory for one scope, for tests that run code which names files
// relative to where it runs.
#pragma once

#include <filesystem>

namespace testing_support {

/// Makes `dir` the working directory for its lifetime, then goes back to the one
/// before.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& dir);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace testing_support
