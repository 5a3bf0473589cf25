// A file streamed into a temporary beside its name and renamed over it at the end.
#include "files/streamed.h"

#include <cerrno>

namespace files {

bool StreamedFile::open(const std::string& path, std::error_code& why) {
  const detail::PathParts parts = detail::split_path(path);
  if (detail::is_directory_name(parts.name)) {
    why = detail::errno_code(EISDIR);
    return false;
  }
  dir_ = detail::open_directory(parts.directory);
  if (!dir_) {
    why = detail::last_error();
    return false;
  }
  if (!temporary_.create(dir_.get(), 0666, why)) return false;
  name_ = parts.name;
  open_ = true;
  return true;
}

bool StreamedFile::write(std::span<const std::uint8_t> bytes, std::error_code& why) {
  if (!open_) {
    why = detail::errno_code(EBADF);
    return false;
  }
  if (!detail::write_all(temporary_.fd(), bytes)) {
    why = detail::last_error();
    return false;
  }
  return true;
}

bool StreamedFile::commit(std::error_code& why) {
  if (!open_) {
    why = detail::errno_code(EBADF);
    return false;
  }
  open_ = false;
  return temporary_.finish(why) && temporary_.rename_over(name_, why);
}

}  // namespace files
