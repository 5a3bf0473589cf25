// Saving a file: a new file appears whole, an existing one is replaced by a
// temporary file and a rename in its own directory, or written in place where a
// replacement would not be what a plain write does.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "files/descriptor.h"
#include "files/files.h"
#include "files/saving.h"
#include "files/temporary.h"

namespace files {

namespace {

using detail::errno_code;
using detail::Fd;
using detail::last_error;
using detail::SaveSource;
using detail::Temporary;

constexpr int kMostLinks = 40;    // as the kernel follows: more is ELOOP
constexpr int kMostAttempts = 8;  // a name that keeps changing while it is saved

// --- Where the bytes go.

enum class Kind {
  missing,    // no entry has the final name
  regular,    // a regular file
  other,      // a device, a named pipe, a socket, a directory: the kernel decides
  open_file,  // a link under /proc, which names an open file rather than a path
};

struct Target {
  Fd dir;            // the directory that holds the final name
  std::string name;  // the final name: not a symbolic link
  bool through_link = false;
  Kind kind = Kind::missing;
};

bool on_proc(int dirfd) {
#ifdef __linux__
  constexpr long kProcMagic = 0x9fa0;
  struct statfs fs {};
  return ::fstatfs(dirfd, &fs) == 0 && static_cast<long>(fs.f_type) == kProcMagic;
#else
  (void)dirfd;
  return false;
#endif
}

bool read_link(int dirfd, const std::string& name, std::string& to, std::error_code& why) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlinkat(dirfd, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
      why = last_error();
      return false;
    }
    if (static_cast<std::size_t>(n) < buffer.size()) {
      to.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

/// Follows symbolic links from `path`, all levels, to the entry that is not one, as
/// the kernel does: a relative link is read from the link's own directory.
bool find_target(const std::string& path, Target& t, std::error_code& why) {
  const detail::PathParts parts = detail::split_path(path);
  Fd dir = detail::open_directory(parts.directory);
  if (!dir) {
    why = last_error();
    return false;
  }
  std::string name = parts.name;
  for (int links = 0;; ++links) {
    t.through_link = links > 0;
    if (detail::is_directory_name(name)) {
      t.kind = Kind::other;
      break;
    }
    struct stat st {};
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        why = last_error();
        return false;
      }
      t.kind = Kind::missing;
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      t.kind = S_ISREG(st.st_mode) ? Kind::regular : Kind::other;
      break;
    }
    if (on_proc(dir.get())) {
      t.kind = Kind::open_file;
      break;
    }
    if (links == kMostLinks) {
      why = errno_code(ELOOP);
      return false;
    }
    std::string to;
    if (!read_link(dir.get(), name, to, why)) return false;
    if (to.empty()) {
      why = errno_code(ENOENT);
      return false;
    }
    const detail::PathParts next = detail::split_path(to);
    Fd next_dir = to[0] == '/' ? detail::open_directory(next.directory)
                               : detail::open_directory_at(dir.get(), next.directory);
    if (!next_dir) {
      why = last_error();
      return false;
    }
    dir = std::move(next_dir);
    name = next.name;
  }
  t.dir = std::move(dir);
  t.name = std::move(name);
  return true;
}

// --- Writing the bytes.

/// Writes the bytes of `source` at the offset of `to`. False with errno set when a
/// read or a write fails.
bool put_bytes(int to, const SaveSource& source) {
  if (source.fd < 0) return detail::write_all(to, source.bytes);
  std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(source.fd, buffer.data(), buffer.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (!detail::write_all(to, std::span(buffer.data(), static_cast<std::size_t>(n)))) return false;
    at += n;
  }
}

// --- Writing in place.

/// Whether the bytes can take the place of the file `st` on its file system: the
/// space left and the file's own blocks, which a truncation frees.
bool fits_in_place(int fd, const struct stat& st, std::uint64_t size) {
  struct statvfs fs {};
  if (::fstatvfs(fd, &fs) != 0) return true;  // no figures: let the write tell
  const auto unit = static_cast<std::uintmax_t>(fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize);
  const std::uintmax_t available =
      static_cast<std::uintmax_t>(fs.f_bavail) * unit + static_cast<std::uintmax_t>(st.st_blocks) * 512u;
  return size <= available;
}

/// Makes sure that `size` bytes can be written over the open regular file `st`
/// before any of its bytes changes: the file-size limit allows them, and the blocks
/// they need are allocated past the file's end without changing its size (where the
/// file system cannot allocate ahead, the free space is counted instead). False with
/// the reason (EFBIG, ENOSPC, EDQUOT, ...) when they cannot be; the file then holds
/// what it held.
bool reserve_in_place(int fd, const struct stat& st, std::uint64_t size, std::error_code& why) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > static_cast<std::uint64_t>(limit.rlim_cur)) {
    why = errno_code(EFBIG);
    return false;
  }
  if (size == 0) return true;
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    why = errno_code(EFBIG);
    return false;
  }
#ifdef __linux__
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
  const int error = errno;
  if (error != EOPNOTSUPP && error != ENOSYS && error != EINVAL) {
    // Blocks allocated before the failure lie past the end: a truncation to the
    // file's own size gives them back.
    [[maybe_unused]] const int ignored = ::ftruncate(fd, st.st_size);
    why = errno_code(error);
    return false;
  }
#endif
  if (!fits_in_place(fd, st, size)) {
    why = errno_code(ENOSPC);
    return false;
  }
  return true;
}

/// Writes the bytes over the open file from its start and cuts it to their length,
/// then closes it. A regular file (`st` given) has its room reserved first, so that a
/// full disk or the file-size limit leaves the old bytes as they were.
bool write_in_place(Fd& fd, const SaveSource& source, const struct stat* st, std::error_code& why) {
  if (st != nullptr && !reserve_in_place(fd.get(), *st, source.length(), why)) return false;
  if (!put_bytes(fd.get(), source) ||
      (st != nullptr && ::ftruncate(fd.get(), static_cast<off_t>(source.length())) != 0) || !fd.close()) {
    why = last_error();
    return false;
  }
  return true;
}

/// What a plain write does: opens the name through the kernel, creating it if need
/// be, and writes. A regular file reached this way (an open file named under /proc)
/// is written in place as above, its room reserved before its bytes change.
bool write_through_name(const std::string& path, const SaveSource& source, std::error_code& why) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    why = last_error();
    return false;
  }
  return write_in_place(fd, source, S_ISREG(st.st_mode) ? &st : nullptr, why);
}

// --- Replacing.

/// Copies the extended attributes of one open file to another, where the user may.
/// File capabilities are left behind, as a plain write removes them. False when an
/// access list could not be copied: without it the mode alone would say who may use
/// the file, and could let more users in than before.
bool copy_attributes(int from, int to) {
#ifdef __linux__
  const ssize_t list_size = ::flistxattr(from, nullptr, 0);
  if (list_size <= 0) return true;
  std::vector<char> names(static_cast<std::size_t>(list_size));
  const ssize_t got = ::flistxattr(from, names.data(), names.size());
  if (got < 0) return true;
  bool protections_kept = true;
  for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    if (std::strcmp(name, "security.capability") == 0) continue;
    const bool access_list = std::strcmp(name, "system.posix_acl_access") == 0;
    bool copied = false;
    const ssize_t value_size = ::fgetxattr(from, name, nullptr, 0);
    if (value_size >= 0) {
      std::vector<char> value(static_cast<std::size_t>(value_size));
      const ssize_t value_got = ::fgetxattr(from, name, value.data(), value.size());
      copied = value_got >= 0 && ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(value_got), 0) == 0;
    }
    if (access_list && !copied) protections_kept = false;
  }
  return protections_kept;
#else
  (void)from;
  (void)to;
  return true;
#endif
}

/// Gives the temporary file what the replaced file has: owner and group where the
/// user may set them, extended attributes (access lists, labels) and mode. False when
/// owner, group or permissions cannot be kept: a rename would hand the file to someone
/// else or change who may use it.
bool take_identity(int temporary, int old_fd, const struct stat& old) {
  struct stat mine {};
  if (::fstat(temporary, &mine) != 0) return false;
  if (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) {
    if (::fchown(temporary, old.st_uid, old.st_gid) != 0) {
      [[maybe_unused]] const int ignored = ::fchown(temporary, static_cast<uid_t>(-1), old.st_gid);
    }
    if (::fstat(temporary, &mine) != 0 || mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) return false;
  }
  if (!copy_attributes(old_fd, temporary)) return false;
  if (::fchmod(temporary, old.st_mode & 07777) != 0) return false;
  // The set-id bits may be dropped, as a write by this user would drop them.
  return ::fstat(temporary, &mine) == 0 && (mine.st_mode & 0777) == (old.st_mode & 0777);
}

bool same_directory(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/// The staged temporary of `source`, when it can become the file at `t` as it is: it
/// lies in the target's directory and was made with `mode`. The source gives it up.
Temporary* take_staged(const Target& t, SaveSource& source, mode_t mode) {
  Temporary* staged = source.staged;
  if (staged == nullptr || source.staged_mode != mode || !same_directory(source.staged_dir, t.dir.get())) {
    return nullptr;
  }
  source.staged = nullptr;
  return staged;
}

enum class Replaced {
  done,
  failed,
  overwrite,           // no replacement is allowed here; a write in place is
  overwrite_if_fits,   // the second copy does not fit; the bytes may fit in place
};

bool is_permission_error(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EBUSY || error == EXDEV;
}
bool is_space_error(int error) { return error == ENOSPC || error == EDQUOT; }

Replaced on_replacement_error(std::error_code& why) {
  const int error = why.value();
  if (is_permission_error(error)) return Replaced::overwrite;
  if (is_space_error(error)) return Replaced::overwrite_if_fits;
  return Replaced::failed;
}

/// Writes the bytes to a temporary file beside the target, gives it the old file's
/// identity, makes its data durable and renames it over the target.
Replaced replace(const Target& t, int old_fd, const struct stat& old, SaveSource& source, std::error_code& why) {
  Temporary own;
  Temporary* staged = take_staged(t, source, detail::kReplacementMode);
  Temporary& temporary = staged != nullptr ? *staged : own;
  if (staged == nullptr) {
    if (!temporary.create(t.dir.get(), detail::kReplacementMode, why)) return on_replacement_error(why);
    if (!put_bytes(temporary.fd(), source)) {
      why = last_error();
      return on_replacement_error(why);
    }
  }
  if (!take_identity(temporary.fd(), old_fd, old)) return Replaced::overwrite;
  // The old bytes are given up only for new ones that are on the disk.
  if (::fsync(temporary.fd()) != 0 && errno != EINVAL && errno != EROFS) {
    why = last_error();
    return on_replacement_error(why);
  }
  if (!temporary.finish(why) || !temporary.rename_over(t.name, why)) return on_replacement_error(why);
  return Replaced::done;
}

enum class Outcome { done, failed, raced };

/// Saves over a regular file, or through a link that names no file, which the open
/// then creates. `raced` when the name no longer holds the file that was opened.
Outcome save_over_file(const std::string& path, const Target& t, SaveSource& source, std::error_code& why) {
  // The open a plain write makes, less the truncation: what it refuses, the save
  // refuses.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd) {
    why = last_error();
    return Outcome::failed;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    why = last_error();
    return Outcome::failed;
  }
  if (!S_ISREG(st.st_mode)) return Outcome::raced;  // it changed since it was looked at
  struct stat named {};
  if (::fstatat(t.dir.get(), t.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev ||
      named.st_ino != st.st_ino) {
    return Outcome::raced;
  }
  const bool created = t.kind == Kind::missing;

  Replaced how = Replaced::overwrite;  // another name for the same file
  if (st.st_nlink == 1) how = replace(t, fd.get(), st, source, why);
  if (how == Replaced::done) return Outcome::done;
  if (how == Replaced::overwrite_if_fits && !fits_in_place(fd.get(), st, source.length())) how = Replaced::failed;
  if (how != Replaced::failed) {
    why.clear();
    if (write_in_place(fd, source, &st, why)) return Outcome::done;
  }
  // A file that this save created goes again, if the name still holds it.
  if (created && ::fstatat(t.dir.get(), t.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_dev == st.st_dev && named.st_ino == st.st_ino) {
    ::unlinkat(t.dir.get(), t.name.c_str(), 0);
  }
  return Outcome::failed;
}

/// A name that no entry has: the file gets it complete, and only while it is free.
Outcome create_fresh(const Target& t, SaveSource& source, std::error_code& why) {
  Temporary own;
  Temporary* staged = take_staged(t, source, detail::kNewFileMode);
  Temporary& temporary = staged != nullptr ? *staged : own;
  if (staged == nullptr) {
    if (!temporary.create(t.dir.get(), detail::kNewFileMode, why)) return Outcome::failed;
    if (!put_bytes(temporary.fd(), source)) {
      why = last_error();
      return Outcome::failed;
    }
  }
  if (!temporary.finish(why)) return Outcome::failed;
  switch (temporary.link_as_new(t.name, why)) {
    case Temporary::Link::linked:
      return Outcome::done;
    case Temporary::Link::exists:
      return Outcome::raced;  // created meanwhile: look again
    case Temporary::Link::unsupported:
      return temporary.rename_over(t.name, why) ? Outcome::done : Outcome::failed;
    case Temporary::Link::failed:
      break;
  }
  return Outcome::failed;
}

}  // namespace

namespace detail {

bool save_from(const std::string& path, SaveSource& source, std::error_code& why) {
  why.clear();
  if (path.empty()) {
    why = errno_code(ENOENT);
    return false;
  }
  for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
    Target t;
    if (!find_target(path, t, why)) return false;
    Outcome outcome = Outcome::failed;
    switch (t.kind) {
      case Kind::missing:
        outcome = t.through_link ? save_over_file(path, t, source, why) : create_fresh(t, source, why);
        break;
      case Kind::regular:
        outcome = save_over_file(path, t, source, why);
        break;
      case Kind::other:
      case Kind::open_file:
        return write_through_name(path, source, why);
    }
    if (outcome != Outcome::raced) return outcome == Outcome::done;
  }
  why = errno_code(EAGAIN);
  return false;
}

bool staging_place(const std::string& path, Fd& dir, mode_t& mode, std::error_code& why) {
  why.clear();
  if (path.empty()) {
    why = errno_code(ENOENT);
    return false;
  }
  Target t;
  if (!find_target(path, t, why)) return false;
  if (t.kind != Kind::missing && t.kind != Kind::regular) return false;
  mode = t.kind == Kind::missing && !t.through_link ? kNewFileMode : kReplacementMode;
  dir = std::move(t.dir);
  return true;
}

}  // namespace detail

bool save_file(const std::string& path, std::span<const std::uint8_t> bytes, std::error_code& why) {
  SaveSource source;
  source.bytes = bytes;
  return detail::save_from(path, source, why);
}

bool save_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::error_code ignored;
  return save_file(path, bytes, ignored);
}

CreateResult create_new_file(const std::string& path, std::span<const std::uint8_t> bytes, std::error_code& why) {
  why.clear();
  const detail::PathParts parts = detail::split_path(path);
  if (detail::is_directory_name(parts.name)) {
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) return CreateResult::exists;
    why = errno_code(path.empty() ? ENOENT : errno);
    return CreateResult::failed;
  }
  const Fd dir = detail::open_directory(parts.directory);
  if (!dir) {
    why = last_error();
    return CreateResult::failed;
  }
  // Nothing is written where the name is taken already.
  struct stat st {};
  if (::fstatat(dir.get(), parts.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return CreateResult::exists;
  if (errno != ENOENT) {
    why = last_error();
    return CreateResult::failed;
  }
  Temporary temporary;
  if (!temporary.create(dir.get(), 0666, why)) return CreateResult::failed;
  if (!detail::write_all(temporary.fd(), bytes)) {
    why = last_error();
    return CreateResult::failed;
  }
  if (!temporary.finish(why)) return CreateResult::failed;
  switch (temporary.link_as_new(parts.name, why)) {
    case Temporary::Link::linked:
      return CreateResult::created;
    case Temporary::Link::exists:
      return CreateResult::exists;
    case Temporary::Link::unsupported:
    case Temporary::Link::failed:
      break;
  }
  return CreateResult::failed;
}

CreateResult create_new_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::error_code ignored;
  return create_new_file(path, bytes, ignored);
}

}  // namespace files
