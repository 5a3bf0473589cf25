// What every alz command does with its files: names in messages, reading an input
// whole, telling whether two names are one file, and writing a finished output.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace alz {

/// How a path is named in messages: "-" is "standard input".
std::string display_name(const std::string& path);

/// Reads an input to its end ("-" is standard input), within the files library's
/// size limit. A named pipe is opened without waiting for a writer, so that one
/// nobody writes to reads as empty instead of blocking the run. None, with the
/// reason, when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_input(const std::string& path, std::string& reason);

/// The device and inode a name stands for; none for "-" or a name that does not stat.
using FileId = std::pair<dev_t, ino_t>;
std::optional<FileId> file_id(const std::string& path);
/// The files that `paths` name, leaving out those that do not stat (and "-", and
/// empty names): what an output must not replace.
std::set<FileId> file_ids(const std::vector<std::string>& paths);

/// Writes a finished output: to `out` for "-", else through the files library's safe
/// replacement. False, with the reason, when it fails.
bool write_output(const std::string& path, const std::vector<std::uint8_t>& bytes, std::ostream& out,
                  std::string& reason);

}  // namespace alz
