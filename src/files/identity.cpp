// Whether an open file and a name are one file.
#include <sys/stat.h>

#include "files/files.h"

namespace files {

bool descriptor_is_file(int fd, const std::string& path) {
  if (fd < 0 || path.empty()) return false;
  struct stat open_file {};
  struct stat named {};
  if (::fstat(fd, &open_file) != 0 || !S_ISREG(open_file.st_mode)) return false;
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool standard_input_is(const std::string& path) { return descriptor_is_file(0, path); }

}  // namespace files
