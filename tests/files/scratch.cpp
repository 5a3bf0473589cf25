/*
 * Gives tests files to work on and runs code in forked children with other rights and limits.
 * Scratch makes a directory under /tmp and deletes the whole tree in its destructor; put_file,
 * contents, names_in and entry write and inspect what lies there. in_child forks, has set_up_child
 * apply the ChildOptions, runs the body and carries its text back through a pipe into a ChildEnd.
 * A failed setup is reported the same way as a failed body. Umask, mounts, user and limits change
 * in the child alone.
 */
#include "scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <algorithm>

namespace files_testing {

namespace {

// Writes a whole small text file; for /proc/self/{setgroups,uid_map,gid_map}.
bool write_text(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // One write carries the whole text, since the kernel takes an id map in a single write; a short
  // write counts as failure.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// Returns an empty string on success. The order matters: mounting needs rights that the change of
// user gives up.
std::string set_up_child(const ChildOptions& options) {
  ::umask(options.umask);
  if (options.small_filesystem) {
    // The ids are read before unshare: inside a new user namespace they show as the overflow id
    // until the maps are written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
      if (::unshare(CLONE_NEWNS) != 0) return system_error("unshare");
    } else {
      // An ordinary user may mount in a user namespace of its own, as root there.
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return system_error("unshare");
      // An unprivileged process may write gid_map only after setgroups is denied. A map such as "0
      // 1000 1" makes outside id 1000 appear as 0 inside, for a range of one id.
      if (!write_text("/proc/self/setgroups", "deny") ||
          !write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
          !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return system_error("id maps");
      }
    }
    // Where / is a shared mount, the tmpfs would otherwise spread to the parent's namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return system_error("mount private");
    const std::string size = "size=" + std::to_string(options.filesystem_bytes) + ",mode=0777";
    if (::mount("none", options.small_filesystem->c_str(), "tmpfs", 0, size.c_str()) != 0) {
      return system_error("mount tmpfs");
    }
  }
  if (options.ordinary_user) {
    const User user = ordinary_user();
    // The uid goes last, because without root the process could no longer change its groups.
    if (user.switch_to && (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)) {
      return system_error("changing user");
    }
  }
  if (options.file_size_limit) {
    // Soft and hard limit are equal, so an unprivileged body cannot raise its own limit.
    const rlimit limit{*options.file_size_limit, *options.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return system_error("setrlimit");
  }
  return {};
}

}  // namespace

Scratch::Scratch() {
  std::string pattern = "/tmp/files-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  const User user = ordinary_user();
  // mkdtemp creates the directory with mode 0700, which would shut other users out.
  if (::chmod(path_.c_str(), 0755) != 0 || (user.switch_to && ::chown(path_.c_str(), user.uid, user.gid) != 0)) {
    throw std::runtime_error("cannot open the scratch directory to the ordinary user");
  }
}

Scratch::~Scratch() {
  // Directories a test made read-only open again so that their entries can go.
  std::error_code ignored;
  ::chmod(path_.c_str(), 0755);
  // Each directory is made accessible when visited, before the increment descends into it. An
  // error turns the iterator into the end and stops the walk.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // chmod follows links, so a symlink is skipped to leave its target outside the tree alone.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
  }
  fs::remove_all(path_, ignored);
}

Bytes some_bytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  // Each random word fills four bytes, lowest first; for size 6 the second word gives only two.
  for (std::size_t i = 0; i < size; i += 4) {
    const std::uint32_t word = rng();
    for (std::size_t k = 0; k < 4 && i + k < size; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
  return bytes;
}

std::optional<Bytes> contents(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Bytes bytes;
  std::size_t used = 0;
  for (;;) {
    // A full buffer grows before the read, since a read of zero bytes returns 0 and would pass for
    // the end of the file. Sizes go 65536, 131072 and so on.
    if (used == bytes.size()) bytes.resize(std::max<std::size_t>(65536, 2 * bytes.size()));
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0) return std::nullopt;
      bytes.resize(used);
      return bytes;
    }
    used += static_cast<std::size_t>(n);
  }
}

void put_file(const fs::path& path, const Bytes& bytes, mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + path.string());
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code error;
  // A directory that cannot be opened gives an empty list, just like an empty one.
  for (const auto& e : fs::directory_iterator(dir, error)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct stat entry(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) st = {};
  return st;
}

void expect_same_entry(const struct stat& after, const struct stat& before) {
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  // st_mode holds the file type as well as the permissions.
  EXPECT_EQ(after.st_mode, before.st_mode);
}

std::string ChildEnd::describe() const {
  std::ostringstream s;
  if (exited) {
    s << "exit status " << status;
  } else {
    s << "ended by signal " << signal;
  }
  if (!report.empty()) s << ": " << report;
  return s.str();
}

ChildEnd in_child(const std::function<std::string()>& body, const ChildOptions& options) {
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(channel[0]);
    std::string report = set_up_child(options);
    // The body runs only if the setup succeeded.
    if (report.empty()) report = body();
    const bool sent = report.empty() || ::write(channel[1], report.data(), report.size()) >= 0;
    ::_exit(sent ? 0 : 3);
  }
  ::close(channel[1]);
  ChildEnd end;
  char buffer[4096];
  // Reading ends when the child's write end closes, which is why the parent closed its own copy
  // first. Waiting before reading could hang on a report larger than the pipe holds.
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    end.report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(channel[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  end.exited = WIFEXITED(status);
  if (end.exited) end.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

}  // namespace files_testing
