// Whole-file input and output for the programs: a file read in one piece, and a
// file replaced so that its name never holds a partial file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace files {

/// The whole file; nullopt when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> read_file(const std::string& path);

/// Replaces the file with these bytes: they go to a temporary file beside it, which
/// takes the name once complete, with the permissions of the file it replaces (or
/// those a plain create gives). A target that exists and is not a regular file (a
/// device, a pipe, a symbolic link) is written in place. False on failure; the
/// target is then as it was.
bool save_file(const std::string& path, std::span<const std::uint8_t> bytes);

enum class CreateResult { created, exists, failed };

/// Writes a new file of these bytes, only when no file of that name exists; the
/// file appears complete or not at all.
CreateResult create_new_file(const std::string& path, std::span<const std::uint8_t> bytes);

/// Called once by each program's main before any save.
void prepare_process();

}  // namespace files
