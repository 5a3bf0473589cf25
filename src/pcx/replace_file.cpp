// Temporary file and rename, or a write in place for targets that are not regular files.
#include "pcx/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace pcx {

bool begin_replacement(const std::string& target, Replacement& r) {
  r = Replacement{};
  r.target = target;
  struct stat existing {};
  const bool exists = ::lstat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    r.stream = std::fopen(target.c_str(), "wb");
    return r.stream != nullptr;
  }

  std::vector<char> name(target.begin(), target.end());
  for (char c : std::string(".XXXXXX")) name.push_back(c);
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  r.temporary = name.data();

  // The finished file gets the permissions that a plain create would give it, or
  // keeps those of the file it replaces.
  mode_t mode = 0;
  if (exists) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0 || (r.stream = ::fdopen(fd, "wb")) == nullptr) {
    ::close(fd);
    ::unlink(r.temporary.c_str());
    r.temporary.clear();
    return false;
  }
  return true;
}

bool finish_replacement(Replacement& r, bool complete) {
  if (r.stream == nullptr) return false;
  const bool closed = std::fclose(r.stream) == 0;
  r.stream = nullptr;
  bool done = complete && closed;
  if (!r.temporary.empty()) {
    if (done) done = std::rename(r.temporary.c_str(), r.target.c_str()) == 0;
    if (!done) ::unlink(r.temporary.c_str());
    r.temporary.clear();
  }
  return done;
}

}  // namespace pcx
