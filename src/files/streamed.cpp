// A file streamed into a temporary and saved from it once complete.
#include "files/streamed.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "files/saving.h"

namespace files {

namespace {

bool is_space_error(int error) { return error == ENOSPC || error == EDQUOT; }

std::string aside_directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

}  // namespace

bool StreamedFile::open(const std::string& path, std::error_code& why) {
  why.clear();
  open_ = false;
  size_ = 0;
  temporary_.discard();
  const detail::PathParts parts = detail::split_path(path);
  if (detail::is_directory_name(parts.name)) {
    why = detail::errno_code(EISDIR);
    return false;
  }
  path_ = path;
  detail::Fd dir;
  mode_t mode = 0;
  if (detail::staging_place(path, dir, mode, why)) {
    std::error_code ignored;
    if (temporary_.create(dir.get(), mode, ignored)) {
      dir_ = std::move(dir);
      mode_ = mode;
      beside_ = true;
      open_ = true;
      return true;
    }
  } else if (why) {
    return false;  // the name leads nowhere
  }
  if (!stage_aside(why)) return false;
  open_ = true;
  return true;
}

/// Moves the temporary, or makes it, in the directory for temporaries, bringing over
/// the bytes written so far.
bool StreamedFile::stage_aside(std::error_code& why) {
  detail::Fd dir = detail::open_directory(aside_directory());
  if (!dir) {
    why = detail::last_error();
    return false;
  }
  detail::Temporary aside;
  if (!aside.create(dir.get(), detail::kReplacementMode, why)) return false;
  if (size_ > 0) {
    std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
    off_t at = 0;
    while (static_cast<std::uint64_t>(at) < size_) {
      const ssize_t n = ::pread(temporary_.fd(), buffer.data(), buffer.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        why = n < 0 ? detail::last_error() : detail::errno_code(EIO);
        return false;
      }
      if (!detail::write_all(aside.fd(), std::span(buffer.data(), static_cast<std::size_t>(n)))) {
        why = detail::last_error();
        return false;
      }
      at += n;
    }
  }
  // The new temporary takes the place of the old, which goes.
  temporary_.discard();
  dir_ = std::move(dir);
  temporary_.adopt(aside);
  mode_ = detail::kReplacementMode;
  beside_ = false;
  return true;
}

bool StreamedFile::write(std::span<const std::uint8_t> bytes, std::error_code& why) {
  if (!open_) {
    why = detail::errno_code(EBADF);
    return false;
  }
  const off_t before = static_cast<off_t>(size_);
  if (detail::write_all(temporary_.fd(), bytes)) {
    size_ += bytes.size();
    return true;
  }
  why = detail::last_error();
  // Beside the target there is no room for a second copy: the bytes are kept aside,
  // and the save may write them in place.
  if (!beside_ || !is_space_error(why.value())) return false;
  if (::ftruncate(temporary_.fd(), before) != 0 || ::lseek(temporary_.fd(), before, SEEK_SET) < 0) return false;
  std::error_code aside_why;
  if (!stage_aside(aside_why)) return false;
  if (!detail::write_all(temporary_.fd(), bytes)) {
    why = detail::last_error();
    return false;
  }
  why.clear();
  size_ += bytes.size();
  return true;
}

bool StreamedFile::commit(std::error_code& why) {
  if (!open_) {
    why = detail::errno_code(EBADF);
    return false;
  }
  open_ = false;
  // A descriptor of its own, which stays readable when the temporary is used up.
  detail::Fd data(::fcntl(temporary_.fd(), F_DUPFD_CLOEXEC, 0));
  if (!data) {
    why = detail::last_error();
    return false;
  }
  detail::SaveSource source;
  source.fd = data.get();
  source.size = size_;
  source.staged = &temporary_;
  source.staged_dir = dir_.get();
  source.staged_mode = mode_;
  const bool saved = detail::save_from(path_, source, why);
  temporary_.discard();
  return saved;
}

}  // namespace files
