// What the files tests share: scratch directories an ordinary user may work in, the
// user the permission tests act as, file helpers, and code run in a child process
// (as that user, under a file-size limit, or on a small file system of its own).
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"

namespace files_testing {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Who the permission tests act as: the launcher's rule.
using testing_support::ordinary_user;
using testing_support::superuser;
using testing_support::User;

/// Why a test of files owned by other users fails when the tests run as an ordinary
/// user: only the superuser can make such files. CI and `make test` on the project's
/// machines run as the superuser; these tests fail, never skip, elsewhere.
inline constexpr const char* kNeedsSuperuser =
    "this test makes files owned by other users: run the tests as the superuser";

/// A fresh directory under /tmp, owned by the ordinary user and open to everyone for
/// reading, removed with all it holds at the end of its scope.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

/// Bytes that differ from one seed to another, `size` of them.
Bytes some_bytes(std::size_t size, unsigned seed);

/// The file's bytes, or nothing when it cannot be read.
std::optional<Bytes> contents(const fs::path& path);
/// Writes a file with these bytes and then this mode (exactly, whatever the umask).
void put_file(const fs::path& path, const Bytes& bytes, mode_t mode = 0644);

/// The names in a directory, sorted; "." and ".." left out.
std::vector<std::string> names_in(const fs::path& dir);

/// lstat of the entry; st_ino is 0 when there is none.
struct stat entry(const fs::path& path);

/// Expects `after` to be the entry `before` was: the same file, owner and mode.
void expect_same_entry(const struct stat& after, const struct stat& before);

/// How a child is set up, e.g. `ChildOptions().as_user().file_size(4096)`.
struct ChildOptions {
  bool ordinary_user = false;
  std::optional<rlim_t> file_size_limit;  // SIGXFSZ is left at its default
  mode_t umask = 022;
  /// A tmpfs of this many bytes mounted over `small_filesystem`, seen by the child
  /// alone (a mount namespace of its own).
  std::optional<fs::path> small_filesystem;
  std::size_t filesystem_bytes = 0;

  ChildOptions& as_user() {
    ordinary_user = true;
    return *this;
  }
  ChildOptions& file_size(rlim_t bytes) {
    file_size_limit = bytes;
    return *this;
  }
  ChildOptions& mask(mode_t bits) {
    umask = bits;
    return *this;
  }
  ChildOptions& tmpfs(const fs::path& where, std::size_t bytes) {
    small_filesystem = where;
    filesystem_bytes = bytes;
    return *this;
  }
};

/// The end of a child: its exit status, or the signal that ended it, and what it
/// reported.
struct ChildEnd {
  bool exited = false;
  int status = -1;
  int signal = 0;
  std::string report;  // what the body returned; empty means all went as expected
  bool ok() const { return exited && status == 0 && report.empty(); }
  std::string describe() const;
};

/// Runs `body` in a forked child set up as asked. The body returns a description of
/// what went wrong, or an empty string; gtest assertions are not for use in it.
ChildEnd in_child(const std::function<std::string()>& body, const ChildOptions& options = {});

/// Sets the process umask for one scope.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
  ~UmaskScope() { ::umask(previous_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t previous_;
};

}  // namespace files_testing
