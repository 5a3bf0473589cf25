/*
 * Directory descriptors, path splitting and whole writes over the POSIX calls; failures leave
 * their reason in errno, which last_error turns into an error code.
 */
#include "files/descriptor.h"

namespace files::detail {

namespace {

#ifdef O_PATH
// An O_PATH descriptor serves as a base for openat but cannot be read or listed.
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // Nothing was written, so the same remainder is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // nothing moved and no reason given: the device takes no more
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

PathParts split_path(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  // The slash stays with the directory, so "/c" gives "/" and not an empty string.
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool is_directory_name(const std::string& name) { return name.empty() || name == "." || name == ".."; }

// A failed open gives an Fd holding -1, which tests false.
Fd open_directory(const std::string& path) { return Fd(::open(path.c_str(), kDirectoryFlags)); }

Fd open_directory_at(int dirfd, const std::string& path) {
  return Fd(::openat(dirfd, path.c_str(), kDirectoryFlags));
}

}  // namespace files::detail
