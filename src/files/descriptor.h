// Small pieces the files library is built from: an owned file descriptor, errno as
// an error code, whole writes and the split of a path into directory and name.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <utility>

namespace files::detail {

/// A file descriptor closed at the end of its owner's life.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  /// Closes the descriptor and tells whether the close reported no error (an
  /// interrupted close has still released it).
  bool close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_ = -1;
};

inline std::error_code errno_code(int value) { return {value, std::generic_category()}; }
inline std::error_code last_error() { return errno_code(errno); }

/// Writes every byte at the descriptor's offset, going on after short writes and
/// interruptions. False with errno set when a write fails.
bool write_all(int fd, std::span<const std::uint8_t> bytes);

/// A path cut before its last component: "a/b/c" is "a/b/" and "c", "c" is "." and
/// "c", "/c" is "/" and "c". A path ending in '/' has an empty name.
struct PathParts {
  std::string directory;
  std::string name;
};
PathParts split_path(const std::string& path);

/// True for a last component that names no entry of its own: "", "." or "..".
bool is_directory_name(const std::string& name);

/// Opens a directory to work in by descriptor; needs no read permission on it.
Fd open_directory(const std::string& path);
Fd open_directory_at(int dirfd, const std::string& path);

}  // namespace files::detail
