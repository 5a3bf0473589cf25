// A set of files made aside in a hidden folder and moved into their directory
// together, each move undone when a later one fails.
#include "files/folder_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>

#include "files/temporary.h"

namespace files {

namespace {

using detail::errno_code;
using detail::Fd;
using detail::last_error;

constexpr int kNameTries = 64;
constexpr char kNew[] = "new";
constexpr char kOld[] = "old";

bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Errors of a rename with flags, or a link, that mean the file system cannot do it.
bool unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EPERM;
}

Fd open_folder_at(int dirfd, const char* name) {
  return Fd(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
}

/// The names in the folder `fd` but "." and "..", or nothing when it cannot be read.
/// The listing reads through a copy of the descriptor, which shares its offset: it is
/// put back to the start for the next listing.
std::optional<std::vector<std::string>> names_in(int fd) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return std::nullopt;
  DIR* listing = ::fdopendir(own);
  if (listing == nullptr) {
    ::close(own);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(listing)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  ::lseek(fd, 0, SEEK_SET);
  return names;
}

/// Removes everything in the folder `fd` and its subfolders (not the folder itself).
void empty_folder(int fd) {
  const auto names = names_in(fd);
  if (!names) return;
  for (const std::string& name : *names) {
    if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
    const Fd sub = open_folder_at(fd, name.c_str());
    if (sub) empty_folder(sub.get());
    ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
}

/// The directories of `path` from the outermost: "a/b/c" gives "a", "a/b", "a/b/c".
std::vector<std::string> prefixes(const std::string& path) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(at, end - at);
    if (!component.empty() && component != ".") out.push_back(path.substr(0, end));
    at = end + 1;
  }
  return out;
}

// A hidden folder is taken for one a process left behind when it ended on a signal
// once it is at least this old and no set holds its lock.
constexpr std::time_t kStaleSeconds = 60;

// Whether `name` is a hidden folder's: ".tmp-" and ten lower-case letters or digits.
bool stage_like(const std::string& name) {
  const std::string stage = detail::random_temporary_name();
  if (name.size() != stage.size() || name.compare(0, 5, ".tmp-") != 0) return false;
  return std::all_of(name.begin() + 5, name.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// Whether a hidden folder holds nothing of value: only "new" (the files of a set
// never committed) and an empty "old". One whose "old" holds files replaced by a
// commit cut short is left for the user.
bool only_new_files(int stage) {
  const auto names = names_in(stage);
  if (!names) return false;
  bool only_new = true;
  for (const std::string& name : *names) {
    if (name == kNew) continue;
    if (name != kOld) {
      only_new = false;
      continue;
    }
    const Fd old = open_folder_at(stage, kOld);
    only_new = only_new && old && ::unlinkat(stage, kOld, AT_REMOVEDIR) == 0;
  }
  return only_new;
}

// Removes the hidden folders of sets that a process of this user left in the
// directory when it was killed: folders of the stage's name and mode, at least
// kStaleSeconds old, whose lock no live set holds, holding nothing but new files.
void remove_stale_stages(int dirfd) {
  const auto names = names_in(dirfd);
  if (!names) return;
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : *names) {
    if (!stage_like(name)) continue;
    const Fd stage = open_folder_at(dirfd, name.c_str());
    struct stat st {};
    if (!stage || ::fstat(stage.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700 ||
        now - st.st_mtime < kStaleSeconds || ::flock(stage.get(), LOCK_EX | LOCK_NB) != 0 ||
        !only_new_files(stage.get())) {
      continue;
    }
    empty_folder(stage.get());
    ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR);
  }
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool FolderSet::fail(const std::string& name, std::error_code error, std::error_code& why) {
  failed_name_ = name;
  why = error;
  return false;
}

bool FolderSet::open(const std::string& directory, std::error_code& why) {
  abandon();
  why.clear();
  failed_name_.clear();
  if (directory.empty()) return fail({}, errno_code(ENOENT), why);
  for (const std::string& prefix : prefixes(directory)) {
    if (::mkdir(prefix.c_str(), 0777) == 0) {
      made_.push_back(prefix);
      continue;
    }
    const std::error_code error = last_error();
    if (error.value() != EEXIST && !is_directory(prefix)) {
      open_ = true;  // so that abandon removes what was made
      abandon();
      return fail({}, error, why);
    }
  }
  open_ = true;
  dir_.reset(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_) {
    const std::error_code error = last_error();
    abandon();
    return fail({}, error, why);
  }
  remove_stale_stages(dir_.get());
  for (int attempt = 0;; ++attempt) {
    const std::string name = detail::random_temporary_name();
    if (::mkdirat(dir_.get(), name.c_str(), 0700) == 0) {
      stage_name_ = name;
      break;
    }
    if (errno != EEXIST || attempt == kNameTries) {
      const std::error_code error = last_error();
      abandon();
      return fail({}, error, why);
    }
  }
  stage_ = open_folder_at(dir_.get(), stage_name_.c_str());
  // The lock says the folder is in use for as long as this set has it open; a
  // later set in the directory removes it once no process holds it.
  if (stage_) ::flock(stage_.get(), LOCK_EX | LOCK_NB);
  if (stage_ && ::mkdirat(stage_.get(), kNew, 0700) == 0) new_ = open_folder_at(stage_.get(), kNew);
  if (!new_) {
    const std::error_code error = last_error();
    abandon();
    return fail({}, error, why);
  }
  return true;
}

bool FolderSet::add(const std::string& name, std::span<const std::uint8_t> bytes, std::error_code& why) {
  why.clear();
  if (!open_) return fail(name, errno_code(EBADF), why);
  if (!plain_name(name)) return fail(name, errno_code(EINVAL), why);
  Fd fd(::openat(new_.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  bool written = fd && detail::write_all(fd.get(), bytes);
  if (written && ::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) written = false;
  if (!written || !fd.close()) {
    const std::error_code error = last_error();
    ::unlinkat(new_.get(), name.c_str(), 0);
    std::erase_if(members_, [&](const Member& m) { return m.name == name; });
    return fail(name, error, why);
  }
  const bool known = std::any_of(members_.begin(), members_.end(), [&](const Member& m) { return m.name == name; });
  if (!known) members_.push_back(Member{name});
  return true;
}

/// Whether the member may take its name: free, or a regular file of one link that
/// the user could write. A file it replaces passes its permission bits on.
bool FolderSet::check(const Member& member, std::error_code& why) {
  struct stat st {};
  const char* name = member.name.c_str();
  if (::fstatat(dir_.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    why = last_error();
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    why = errno_code(EISDIR);
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
    why = errno_code(EEXIST);
    return false;
  }
  if (::faccessat(dir_.get(), name, W_OK, AT_EACCESS) != 0) {
    why = last_error();
    return false;
  }
  struct stat mine {};
  if (::fstatat(new_.get(), name, &mine, AT_SYMLINK_NOFOLLOW) != 0) {
    why = last_error();
    return false;
  }
  // The replacement keeps the old file's owner, where that can be done.
  if ((mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
      ::fchownat(new_.get(), name, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
    why = last_error();
    return false;
  }
  if (::fchmodat(new_.get(), name, st.st_mode & 0777, 0) != 0) {
    why = last_error();
    return false;
  }
  return true;
}

bool FolderSet::move_in(Member& member, std::error_code& why) {
  const char* name = member.name.c_str();
  if (!member.replaces) {
    if (::renameat2(new_.get(), name, dir_.get(), name, RENAME_NOREPLACE) == 0) {
      member.move = Move::created;
      return true;
    }
    if (!unsupported(errno)) {
      why = last_error();
      return false;
    }
    // No such rename here: a link takes only a free name.
    if (::linkat(new_.get(), name, dir_.get(), name, 0) == 0) {
      member.move = Move::created;
      ::unlinkat(new_.get(), name, 0);
      return true;
    }
    if (!unsupported(errno)) {
      why = last_error();
      return false;
    }
    struct stat st {};
    if (::fstatat(dir_.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
      why = errno_code(EEXIST);
      return false;
    }
    if (::renameat(new_.get(), name, dir_.get(), name) != 0) {
      why = last_error();
      return false;
    }
    member.move = Move::created;
    return true;
  }
  // The old file and the new swap names: the old one waits in the stage.
  if (::renameat2(new_.get(), name, dir_.get(), name, RENAME_EXCHANGE) == 0) {
    member.move = Move::exchanged;
    return true;
  }
  if (!unsupported(errno)) {
    why = last_error();
    return false;
  }
  if (!old_) {
    if (::mkdirat(stage_.get(), kOld, 0700) == 0) old_ = open_folder_at(stage_.get(), kOld);
    if (!old_) {
      why = last_error();
      return false;
    }
  }
  // A second name for the old file keeps it while the new one is renamed over it;
  // without links it is moved aside first.
  if (::linkat(dir_.get(), name, old_.get(), name, 0) != 0) {
    if (!unsupported(errno) || ::renameat(dir_.get(), name, old_.get(), name) != 0) {
      why = last_error();
      return false;
    }
  }
  member.move = Move::backed_up;
  if (::renameat(new_.get(), name, dir_.get(), name) != 0) {
    why = last_error();
    move_out(member);
    return false;
  }
  return true;
}

void FolderSet::move_out(Member& member) {
  const char* name = member.name.c_str();
  switch (member.move) {
    case Move::none:
      break;
    case Move::created:
      if (::renameat(dir_.get(), name, new_.get(), name) != 0) ::unlinkat(dir_.get(), name, 0);
      break;
    case Move::exchanged:
      ::renameat2(new_.get(), name, dir_.get(), name, RENAME_EXCHANGE);
      break;
    case Move::backed_up:
      ::renameat(old_.get(), name, dir_.get(), name);
      break;
  }
  member.move = Move::none;
}

bool FolderSet::commit(std::error_code& why) {
  why.clear();
  if (!open_) return fail({}, errno_code(EBADF), why);
  for (Member& member : members_) {
    struct stat st {};
    member.replaces = ::fstatat(dir_.get(), member.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!check(member, why)) {
      const std::error_code error = why;
      abandon();
      return fail(member.name, error, why);
    }
  }
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (!move_in(members_[i], why)) {
      const std::error_code error = why;
      const std::string name = members_[i].name;
      for (std::size_t back = i + 1; back-- > 0;) move_out(members_[back]);
      abandon();
      return fail(name, error, why);
    }
  }
  ::fsync(dir_.get());
  made_.clear();  // the directory stays, with the set in it
  abandon();
  return true;
}

void FolderSet::remove_stage() {
  if (stage_) empty_folder(stage_.get());
  if (dir_ && !stage_name_.empty()) ::unlinkat(dir_.get(), stage_name_.c_str(), AT_REMOVEDIR);
  old_.reset();
  new_.reset();
  stage_.reset();
  stage_name_.clear();
}

void FolderSet::abandon() {
  if (!open_) return;
  remove_stage();
  dir_.reset();
  for (auto made = made_.rbegin(); made != made_.rend(); ++made) ::rmdir(made->c_str());
  made_.clear();
  members_.clear();
  open_ = false;
}

}  // namespace files
