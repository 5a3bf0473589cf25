// A scoped working directory.
#include "support/working_dir.h"

#include <system_error>

namespace testing_support {

// The old path is read before the change; a directory that cannot be entered throws.
WorkingDirectory::WorkingDirectory(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing.
  std::filesystem::current_path(saved_, ignored);
}

}  // namespace testing_support
