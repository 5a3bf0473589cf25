// A set of files written into one directory that appear there together or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "files/descriptor.h"

namespace files {

/// Files written into one directory as a set, such as the frames of an animation.
/// Each file goes aside as it is added, into a hidden folder (".tmp-" and ten random
/// letters, mode 0700) inside the directory; commit() then gives every file its name
/// at once. Until commit() the directory holds what it held. A set that fails, or is
/// dropped uncommitted, leaves the directory exactly as it was: the hidden folder
/// goes, files already moved in are moved back out and the files they replaced put
/// back, and a directory that open() made (with the parents it made) is removed.
///
/// A name of the set may be free, or hold a regular file with no other hard links
/// that the user could open for writing: that file is replaced, and the new one takes
/// its permission bits. Any other entry of that name (a directory, a symbolic link, a
/// file with other hard links, a device, a file the user may not write) makes the
/// commit fail before anything moves: EISDIR for a directory, EACCES for a file the
/// user may not write, EEXIST for the rest. New files get the permissions of a plain
/// create. The hidden folder is not removed when the process ends on a signal; the
/// next set opened in the directory removes it, once it is a minute old and holds
/// only files of a set never committed (a live set keeps a lock on its folder).
class FolderSet {
 public:
  FolderSet() = default;
  ~FolderSet() { abandon(); }
  FolderSet(const FolderSet&) = delete;
  FolderSet& operator=(const FolderSet&) = delete;

  /// Starts a set in `directory`, which is made (with its parents, as mkdir -p does)
  /// when it does not exist. Fails where the directory cannot be made or opened, or
  /// takes no new entry (EACCES, EROFS, ENOSPC, ...).
  bool open(const std::string& directory, std::error_code& why);

  /// Writes a file of the set, to be named `name` (one component: not empty, no '/',
  /// not "." or ".."; EINVAL otherwise), and makes its bytes durable. A name added
  /// again takes the new bytes.
  bool add(const std::string& name, std::span<const std::uint8_t> bytes, std::error_code& why);

  /// Gives every file its name, in the order they were first added. On failure the
  /// directory is as it was before open(), and failed_name() tells which name the
  /// failure concerned. The set is over either way.
  bool commit(std::error_code& why);

  /// Drops an uncommitted set: the directory goes back to what it was before open().
  void abandon();

  /// The name of the set that the last failure concerned; empty when it concerned
  /// the directory itself.
  const std::string& failed_name() const { return failed_name_; }

 private:
  enum class Move { none, created, exchanged, backed_up };
  struct Member {
    std::string name;
    bool replaces = false;  // an old file has the name
    Move move = Move::none;
  };

  bool fail(const std::string& name, std::error_code error, std::error_code& why);
  bool check(const Member& member, std::error_code& why);
  bool move_in(Member& member, std::error_code& why);
  void move_out(Member& member);
  void remove_stage();

  // The hidden folder holds two: "new", the files of the set, and "old", made only
  // where the system cannot exchange two names, the files they replace.
  detail::Fd dir_;
  detail::Fd stage_;
  detail::Fd new_;
  detail::Fd old_;
  std::string stage_name_;
  std::vector<std::string> made_;  // directories open() made, outermost first
  std::vector<Member> members_;
  std::string failed_name_;
  bool open_ = false;
};

}  // namespace files
