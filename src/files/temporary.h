// Temporary files beside a target, and what the signal handlers need to remove them.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <system_error>

#include "files/descriptor.h"

namespace files::detail {

/// The signals on which a named temporary file is removed before the process ends.
inline constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

/// Holds the fatal signals back in this thread for one scope: a signal that arrives
/// meanwhile takes effect at the end of the scope. Keeps "a file has a name" and "the
/// handler knows that name" in step.
class FatalSignalsHeld {
 public:
  FatalSignalsHeld();
  ~FatalSignalsHeld();
  FatalSignalsHeld(const FatalSignalsHeld&) = delete;
  FatalSignalsHeld& operator=(const FatalSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

/// A fresh random name for a temporary entry: ".tmp-" and ten letters or digits.
std::string random_temporary_name();

/// Removes every registered temporary name. Async-signal-safe: for the handlers.
void remove_registered_temporaries();

/// A new file in a directory that becomes a target once its bytes are complete.
/// Unnamed while being written where the system allows it; otherwise it has a short
/// random name, registered for the signal handlers. The destructor closes it and
/// removes any name it still has. The directory descriptor must outlive it.
class Temporary {
 public:
  Temporary() = default;
  ~Temporary() { discard(); }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  /// Creates the empty file in `dirfd` with `mode` (the umask and a default ACL of the
  /// directory apply). False, with the reason, when the directory takes no new file.
  bool create(int dirfd, mode_t mode, std::error_code& why);

  int fd() const { return fd_.get(); }

  /// Gives the complete file the name `target` in its directory, replacing the entry
  /// of that name. The temporary is used up either way.
  bool rename_over(const std::string& target, std::error_code& why);

  /// Ends the writing: a named file is closed here, so that a delayed write error
  /// (a network file system reports some only then) fails the save.
  bool finish(std::error_code& why);

  enum class Link { linked, exists, unsupported, failed };

  /// Gives the complete file the name `target` only while no entry has that name.
  /// `exists` when one has; `unsupported` when the file system cannot do this without
  /// a rename (no hard links), the temporary then left as it was for a rename_over;
  /// otherwise the temporary is used up.
  Link link_as_new(const std::string& target, std::error_code& why);

  /// Closes the file and removes its name, if it has one.
  void discard();

  /// Takes the file of `other`, which is left empty; this one's own goes first.
  void adopt(Temporary& other);

 private:
  bool create_named(mode_t mode, std::error_code& why);
  /// Links the unnamed file under a fresh random name and registers that name.
  bool give_name(std::error_code& why);
  bool link_unnamed(const std::string& name);
  void forget_name();

  int dirfd_ = -1;
  Fd fd_;
  bool unnamed_ = false;
  std::string name_;  // the name it has in the directory, if any
  int slot_ = -1;     // its place among the registered names, if any
};

}  // namespace files::detail
