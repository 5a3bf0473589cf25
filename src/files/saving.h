// The steps of a save shared by save_file and StreamedFile.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "files/descriptor.h"
#include "files/temporary.h"

namespace files::detail {

/// The new bytes of a save: in memory, or the whole of a complete file.
struct SaveSource {
  std::span<const std::uint8_t> bytes;  // when `fd` is negative
  int fd = -1;                          // else read from offset 0 to its end
  std::uint64_t size = 0;               // of the file at `fd`
  /// A complete temporary holding the bytes, which may itself become the file when
  /// it lies in the target's directory and was made with the mode the save needs.
  /// The save takes it (it is then used up) or leaves it alone.
  Temporary* staged = nullptr;
  int staged_dir = -1;
  mode_t staged_mode = 0;

  std::uint64_t length() const { return fd >= 0 ? size : bytes.size(); }
};

/// The mode a temporary is made with: 0666 for a name that is free (it becomes a new
/// file, with the permissions a plain create gives), 0600 for one that replaces a file
/// (it takes that file's mode before it gets a name).
inline constexpr mode_t kNewFileMode = 0666;
inline constexpr mode_t kReplacementMode = 0600;

/// Saves `source` at `path` as save_file does.
bool save_from(const std::string& path, SaveSource& source, std::error_code& why);

/// Where a save at `path` would build its temporary, as things stand now: the
/// directory of the file the name leads to, and the mode. False when the name leads
/// nowhere (a missing directory, a link loop, ...) or to something other than a
/// regular file or a free name, which is written through rather than replaced.
bool staging_place(const std::string& path, Fd& dir, mode_t& mode, std::error_code& why);

}  // namespace files::detail
