// A file written piece by piece and saved, once complete, as save_file saves.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "files/descriptor.h"
#include "files/temporary.h"

namespace files {

/// The bytes go to a temporary file as they come; commit() then saves them at `path`
/// with every rule of save_file (see files.h): a file the user could not open for
/// writing is kept, links are followed to the file they name, a replacement keeps the
/// old file's mode, owner, group and attributes, and the file is written in place
/// where save_file would write it in place, copied from the temporary. The whole file
/// is never held in memory.
///
/// The temporary lies in the directory of the file the name leads to where it can,
/// so that it becomes the file itself without a copy; elsewhere (that directory takes
/// no new file or has no room, the target is not a regular file) it lies in the
/// directory of TMPDIR, or /tmp. Like every temporary here it is removed on a fatal
/// signal, and one that is never committed is removed when this object ends. Until
/// commit() nothing under the name `path` changes.
class StreamedFile {
 public:
  StreamedFile() = default;
  StreamedFile(const StreamedFile&) = delete;
  StreamedFile& operator=(const StreamedFile&) = delete;

  /// Fails where the save could not be made at all: the name's directory is missing,
  /// the name ends in '/' or leads into a link loop, no temporary can be made.
  bool open(const std::string& path, std::error_code& why);
  bool write(std::span<const std::uint8_t> bytes, std::error_code& why);
  bool commit(std::error_code& why);

 private:
  bool stage_aside(std::error_code& why);

  std::string path_;
  detail::Fd dir_;  // of the temporary
  mode_t mode_ = 0;
  detail::Temporary temporary_;
  std::uint64_t size_ = 0;
  bool beside_ = false;  // the temporary lies beside the target
  bool open_ = false;
};

}  // namespace files
