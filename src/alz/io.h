// What every alz command does with its files: where it reads and writes (a named
// file or a standard stream), reading an input whole, telling whether two names are
// one file, and writing a finished output.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "make/outcome.h"

namespace alz {

using make_core::Outcome;
using Bytes = std::vector<std::uint8_t>;

/// The value of a step that succeeds with nothing to hand back.
using Done = std::monostate;

/// Where a command reads or writes: a named file, or the standard stream, which the
/// command line names "-". No name: none given.
class Endpoint {
 public:
  Endpoint() = default;
  /// The endpoint a command-line word names.
  static Endpoint of(const std::string& word);
  static std::vector<Endpoint> of(const std::vector<std::string>& words);

  bool standard() const { return standard_; }
  bool given() const { return standard_ || !path_.empty(); }
  /// Whether a command-line word named it, the empty word among them.
  bool named() const { return named_; }
  /// The file's name; empty for a standard stream.
  const std::string& path() const { return path_; }
  /// How an input is named in messages: "standard input", or its name.
  std::string input_name() const { return standard_ ? "standard input" : path_; }
  /// How an output is named in messages: "-", or its name.
  std::string output_name() const { return standard_ ? "-" : path_; }
  friend bool operator==(const Endpoint&, const Endpoint&) = default;

 private:
  std::string path_;
  bool standard_ = false;
  bool named_ = false;
};

/// Reads an input to its end (a standard stream: standard input), within the files
/// library's size limit (kInputLimitWords). A named pipe is opened without waiting
/// for a writer, so that one nobody writes to reads as empty instead of blocking the
/// run.
Outcome<Bytes> read_input(const Endpoint& input);

/// How the input size limit is named: "256 MiB".
std::string input_limit_words();

/// What the command line tells of an output before any work is done: a name given
/// as the empty word is refused ("the output name is empty"), a usage error (status
/// 2). Every command checks its outputs with this before reading its inputs.
Outcome<Done> check_output(const Endpoint& output);

/// What the file system tells of an output before any work is done: a name in a
/// directory that does not exist is refused ("no directory 'a/b' for the output
/// a/b/c.png"), a failure (status 1).
Outcome<Done> check_output_place(const Endpoint& output);

/// The device and inode a file stands for; none for a standard stream or a name
/// that does not stat.
using FileId = std::pair<dev_t, ino_t>;
std::optional<FileId> file_id(const Endpoint& endpoint);
/// The file an input reads: a named file's, or for the standard stream the regular
/// file standard input reads from (none for a pipe, a terminal or a device).
std::optional<FileId> input_id(const Endpoint& input);
/// The file standard input reads from, when it is a regular file.
std::optional<FileId> standard_input_id();
/// The files that the inputs `endpoints` read (input_id), leaving out those that do
/// not stat and those not given: what an output must not replace.
std::set<FileId> file_ids(const std::vector<Endpoint>& endpoints);
/// How an input an output must not replace is named: "standard input" or "the input".
std::string input_word(const Endpoint& input);

/// Writes a finished output: to `out` for a standard stream, else through the files
/// library's safe replacement. A named pipe is opened without waiting for a reader:
/// one that no process reads is refused ("no process reads the named pipe NAME")
/// instead of blocking the run for ever.
Outcome<Done> write_output(const Endpoint& output, const Bytes& bytes, std::ostream& out);

}  // namespace alz
