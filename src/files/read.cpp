// Reading a whole file once: regular files, pipes, named pipes and terminals alike,
// to the end of their data.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "files/descriptor.h"
#include "files/files.h"

namespace files {

namespace {

using detail::errno_code;
using detail::Fd;
using detail::last_error;

constexpr std::size_t kFirstChunk = std::size_t{64} << 10;

Fd open_for_reading(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  // A socket as standard input cannot be opened again by name; its descriptor is
  // read instead.
  if (!fd && errno == ENXIO && path == "/dev/stdin") fd.reset(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
  return fd;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path, std::error_code& why,
                                                   std::size_t limit) {
  why.clear();
  const Fd fd = open_for_reading(path);
  if (!fd) {
    why = last_error();
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    why = last_error();
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    why = errno_code(EISDIR);
    return std::nullopt;
  }
  // The size of a regular file is a good first guess, one byte more shows the end;
  // anything else starts with a chunk and grows. The buffer never exceeds limit + 1,
  // the byte that tells an oversized file.
  const std::size_t cap = limit < SIZE_MAX ? limit + 1 : limit;
  std::size_t guess = kFirstChunk;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<std::uintmax_t>(st.st_size) > limit) {
      why = errno_code(EFBIG);
      return std::nullopt;
    }
    guess = static_cast<std::size_t>(st.st_size) + 1;
  }
  std::vector<std::uint8_t> data(std::min(guess, cap));
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) {
      if (used == cap) {
        why = errno_code(EFBIG);
        return std::nullopt;
      }
      data.resize(std::min(cap, std::max(data.size() * 2, kFirstChunk)));
    }
    const ssize_t n = ::read(fd.get(), data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      why = last_error();
      return std::nullopt;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > limit) {
    why = errno_code(EFBIG);
    return std::nullopt;
  }
  data.resize(used);
  return data;
}

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  std::error_code ignored;
  return read_file(path, ignored);
}

}  // namespace files
