// Writing a file so that its name never holds a partial file: the data go to a
// temporary file beside the target, which is renamed over the target once it is
// complete. A target that exists and is not a regular file (a device, a pipe, a
// symbolic link) is written in place, as a plain open for writing would.
#pragma once

#include <cstdio>
#include <string>

namespace pcx {

struct Replacement {
  std::string target;
  std::string temporary;     // empty when writing the target in place
  std::FILE* stream = nullptr;
};

/// Opens a stream whose data will become `target`. False when nothing could be
/// created; the target is then untouched.
bool begin_replacement(const std::string& target, Replacement& r);

/// Closes the stream; when `complete` and the close succeeds, the data take the
/// target's name. Otherwise the temporary file is removed and the target left as it
/// was. True when the target now holds the data written.
bool finish_replacement(Replacement& r, bool complete);

}  // namespace pcx
