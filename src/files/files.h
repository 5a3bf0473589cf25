// The one place where the programs read and write files.
//
// Reading takes a whole file in one go, whatever it is: a regular file, a pipe, a
// named pipe or a terminal is read to its end.
//
// Saving replaces a file so that its name holds either the complete new bytes or
// what it held before, and so that a save never does what a plain write would be
// refused:
//
//  - A name that does not exist yet gets a new file that appears complete or not at
//    all. Its permissions are those a plain create gives (0666 less the umask, or the
//    directory's default ACL).
//  - An existing regular file is replaced only when the user could open it for
//    writing; otherwise the save fails as a plain write would (EACCES, EROFS, ...).
//    The bytes go to a temporary file in the file's own directory, which takes the
//    old file's mode, owner, group and extended attributes and is then renamed over
//    it. Where the owner or group cannot be kept the file is written in place, as a
//    plain write would do, rather than handed to another user.
//  - A symbolic link is followed, all levels, to the file it names, and that file is
//    replaced in its own directory: the link stays a link. A link that names no file
//    creates its target, as a plain write through the link would.
//  - The file is written in place, truncated and rewritten through its name, where
//    a replacement would change what the name means or cannot be made: a file with
//    more than one hard link (its other names keep seeing it), a file in a directory
//    the user cannot write, a file on which a rename is refused (a sticky directory,
//    a file mounted over), a file whose second copy does not fit in the free space
//    left (when the new bytes fit in place), and targets that are not regular files
//    (devices such as /dev/null, named pipes, the open files named under /proc).
//    A failure of that write is reported. A regular file written in place keeps its
//    old bytes when the new ones cannot all be written for want of room: before the
//    first byte changes, the file-size limit (RLIMIT_FSIZE) is checked against the new
//    length and the blocks the new bytes need are allocated (fallocate, keeping the
//    size; where the file system cannot, the free space is counted instead), and the
//    save fails with EFBIG, ENOSPC or EDQUOT otherwise. The bytes are then written
//    over the old ones and the file cut to their length, so that a write that fails
//    after that (an I/O error, a file system that allocates on every write, such as
//    one that copies on write, or a quota that others fill meanwhile) leaves a file
//    that is neither.
//  - Temporary files are unnamed where the system allows it (O_TMPFILE), and get a
//    name only once complete, for the moment before the rename. Elsewhere they have a
//    short random name beside the target whatever the target's length, and are
//    removed when the process ends on SIGHUP, SIGINT, SIGQUIT or SIGTERM once
//    prepare_process has run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace files {

/// The largest file read_file takes: 256 MiB. A longer one fails with EFBIG.
inline constexpr std::size_t kReadLimit = std::size_t{256} << 20;

/// The whole file at `path`, read once to its end. Works for regular files, pipes,
/// named pipes and /dev/stdin. Nothing when the file cannot be opened or read, when it
/// is a directory, or when it holds more than kReadLimit bytes.
std::optional<std::vector<std::uint8_t>> read_file(const std::string& path);

/// As above; on failure `why` holds the reason (an errno value in the generic
/// category: ENOENT, EACCES, EISDIR, EFBIG past `limit`, ...), else it is cleared.
std::optional<std::vector<std::uint8_t>> read_file(const std::string& path, std::error_code& why,
                                                   std::size_t limit = kReadLimit);

/// Replaces the file at `path` with `bytes`, as described at the top. True when the
/// name now holds exactly these bytes.
bool save_file(const std::string& path, std::span<const std::uint8_t> bytes);

/// As above; on failure `why` holds the reason, else it is cleared.
bool save_file(const std::string& path, std::span<const std::uint8_t> bytes, std::error_code& why);

enum class CreateResult { created, exists, failed };

/// Creates the file at `path` with `bytes` only when no directory entry of that name
/// exists: a regular file of any permissions, a directory, a device or a symbolic
/// link (even one that names nothing) counts as existing and is never touched. The
/// file appears complete or not at all, and of two processes creating the same name
/// at once exactly one creates it. Permissions as for a plain create.
CreateResult create_new_file(const std::string& path, std::span<const std::uint8_t> bytes);

/// As above; when the result is `failed`, `why` holds the reason, else it is cleared.
CreateResult create_new_file(const std::string& path, std::span<const std::uint8_t> bytes,
                             std::error_code& why);

/// Whether the open file `fd` and the file `path` leads to (through any symbolic
/// links) are one regular file: the same device and inode, whichever name either was
/// reached by. False when either is not a regular file (a pipe, a terminal, a device
/// such as /dev/null), when `fd` is not open and when `path` names nothing.
bool descriptor_is_file(int fd, const std::string& path);

/// descriptor_is_file for standard input (descriptor 0): whether reading standard
/// input and saving at `path` would read and replace one file.
bool standard_input_is(const std::string& path);

/// Called once by a program's main before any save. Installs the handlers that remove
/// a named temporary file when the process ends on SIGHUP, SIGINT, SIGQUIT or SIGTERM
/// (then ends it by the same signal, as if untouched; a signal that the process
/// inherited as ignored stays ignored), and ignores SIGXFSZ, so that a write past the
/// file-size limit fails with EFBIG and the save reports it instead of the process
/// being killed.
void prepare_process();

}  // namespace files
