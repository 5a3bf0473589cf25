// Reading inputs and writing outputs for the alz commands.
#include "alz/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "files/files.h"

namespace alz {

using Bytes = std::vector<std::uint8_t>;

std::string display_name(const std::string& path) { return path == "-" ? "standard input" : path; }

/// Reads an input to its end. A named pipe is opened without waiting for a writer,
/// so that one nobody writes to reads as empty instead of blocking the run.
std::optional<Bytes> read_input(const std::string& path, std::string& reason) {
  if (path == "-") {
    std::error_code why;
    auto bytes = files::read_file("/dev/stdin", why);
    if (!bytes) reason = why.message();
    return bytes;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      reason = std::error_code(errno, std::generic_category()).message();
      return std::nullopt;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Bytes bytes;
    std::uint8_t block[65536];
    for (;;) {
      const ssize_t got = ::read(fd, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        reason = std::error_code(errno, std::generic_category()).message();
        ::close(fd);
        return std::nullopt;
      }
      if (got == 0) break;
      if (bytes.size() + static_cast<std::size_t>(got) > files::kReadLimit) {
        reason = std::error_code(EFBIG, std::generic_category()).message();
        ::close(fd);
        return std::nullopt;
      }
      bytes.insert(bytes.end(), block, block + got);
    }
    ::close(fd);
    return bytes;
  }
  std::error_code why;
  auto bytes = files::read_file(path, why);
  if (!bytes) reason = why.message();
  return bytes;
}

std::optional<FileId> file_id(const std::string& path) {
  struct stat st {};
  if (path == "-" || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::set<FileId> file_ids(const std::vector<std::string>& paths) {
  std::set<FileId> ids;
  for (const auto& path : paths) {
    if (auto id = file_id(path)) ids.insert(*id);
  }
  return ids;
}

/// Writes a finished output: standard output for "-", else a safe replacement.
bool write_output(const std::string& path, const Bytes& bytes, std::ostream& out, std::string& reason) {
  if (path == "-") {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) reason = "cannot write to standard output";
    return static_cast<bool>(out);
  }
  std::error_code why;
  if (!files::save_file(path, bytes, why)) {
    reason = "cannot write " + path + ": " + why.message();
    return false;
  }
  return true;
}

}  // namespace alz
