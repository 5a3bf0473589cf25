// A file written piece by piece that appears under its name only once complete.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "files/descriptor.h"
#include "files/temporary.h"

namespace files {

/// The bytes go to a temporary file in the directory of `path` (removed on a fatal
/// signal, like every temporary here); commit() gives it the name `path`, replacing
/// whatever entry had it. Until then nothing under that name changes, and a file
/// that is never committed is removed when this object ends.
class StreamedFile {
 public:
  StreamedFile() = default;
  StreamedFile(const StreamedFile&) = delete;
  StreamedFile& operator=(const StreamedFile&) = delete;

  bool open(const std::string& path, std::error_code& why);
  bool write(std::span<const std::uint8_t> bytes, std::error_code& why);
  bool commit(std::error_code& why);

 private:
  detail::Fd dir_;
  std::string name_;
  detail::Temporary temporary_;
  bool open_ = false;
};

}  // namespace files
