// Fuzzes the save path on its own, in a scratch folder: the input builds a few
// entries (regular files of any mode, symbolic links to names that exist or not,
// relative or into a subfolder, loops, hard links, folders), then saves bytes at one
// name by save_file, by a StreamedFile in pieces, or by create_new_file. What must
// hold: a save that succeeds leaves the bytes in the file the name leads to, through
// every link, keeps that file's mode, and keeps its inode where it has other hard
// links; nothing else changes; a save that fails changes nothing; create_new_file
// touches no entry that exists; and no temporary file is left behind.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"
#include "files/streamed.h"
#include "require.h"


namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;


// Scratch folders are "/tmp/save-fuzz-PID-XXXXXX". A run that crashes ends before
// its exit handler removes its own; the next run removes those of processes that are
// gone.
void remove_dead_scratch() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/tmp", ignored)) {
    const std::string name = entry.path().filename().string();
    constexpr std::string_view kPrefix = "save-fuzz-";
    if (name.rfind(kPrefix, 0) != 0) continue;
    const std::string rest = name.substr(kPrefix.size());
    const auto dash = rest.find('-');
    if (dash == std::string::npos || dash == 0) continue;
    const std::string pid_text = rest.substr(0, dash);
    if (!std::all_of(pid_text.begin(), pid_text.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const auto pid = static_cast<pid_t>(std::stol(pid_text));
    if (::kill(pid, 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ignored);
  }
}

const fs::path& scratch() {
  // Never destroyed, so that the exit handler still has the name: a static path
  // would be destroyed first, as it is made after the handler is registered.
  static const fs::path& path = *new fs::path([] {
    remove_dead_scratch();
    std::string pattern = "/tmp/save-fuzz-" + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    require(::mkdtemp(name.data()) != nullptr);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(scratch(), ignored);
    });
    return std::string(name.data());
  }());
  return path;
}

// Names the entries may take, in the folder "w" of the scratch folder; "w/d" is a
// folder that always exists. A link leads at most one level up, so that no save
// leaves the scratch folder.
const char* const kNames[] = {"w/e0", "w/e1", "w/e2", "w/d/e3", "w/d/e4"};
// Where links may point.
const char* const kTargets[] = {"e0", "e1", "d/e3", "../e1", "missing", "d/missing", "e0/", "d"};

struct Entry {
  char kind;  // 'f' file, 'l' link, 'd' folder
  ino_t inode;
  mode_t mode;
  nlink_t links;
  std::string data;  // a file's bytes, a link's text
  bool operator==(const Entry&) const = default;
};

std::string file_text(const fs::path& p) {
  const auto bytes = files::read_file(p.string());
  require(bytes.has_value());
  return std::string(bytes->begin(), bytes->end());
}

std::map<std::string, Entry> snapshot() {
  std::map<std::string, Entry> out;
  for (const auto& e : fs::recursive_directory_iterator(scratch())) {
    struct stat st {};
    require(::lstat(e.path().c_str(), &st) == 0);
    Entry entry{'?', st.st_ino, st.st_mode, st.st_nlink, {}};
    if (S_ISREG(st.st_mode)) {
      entry.kind = 'f';
      entry.data = file_text(e.path());
    } else if (S_ISLNK(st.st_mode)) {
      entry.kind = 'l';
      entry.data = fs::read_symlink(e.path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      entry.kind = 'd';
      entry.mode = 0;  // a folder's times and size change with its entries
    }
    out[e.path().lexically_relative(scratch()).string()] = entry;
  }
  return out;
}

/// The path the name leads to through its links (relative to the scratch folder),
/// or nothing for a loop.
std::optional<std::string> resolve(std::string name) {
  for (int links = 0; links < 40; ++links) {
    const fs::path p = scratch() / name;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    const fs::path to = fs::read_symlink(p);
    name = (fs::path(name).parent_path() / to).lexically_normal().string();
    if (name.starts_with("..")) return std::nullopt;
  }
  return std::nullopt;
}

void reset() {
  for (const auto& e : fs::directory_iterator(scratch())) fs::remove_all(e.path());
  fs::create_directories(scratch() / "w" / "d");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  reset();
  const std::size_t entries = next() % 6;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint8_t what = next();
    const fs::path name = scratch() / kNames[next() % std::size(kNames)];
    std::error_code ignored;
    if (fs::symlink_status(name, ignored).type() != fs::file_type::not_found) continue;
    switch (what % 4) {
      case 0: {
        const std::string text(next() % 40, static_cast<char>('a' + i));
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        require(fd >= 0);
        require(::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
        ::close(fd);
        require(::chmod(name.c_str(), static_cast<mode_t>((next() << 1 | 1) & 0777) | 0200) == 0);
        break;
      }
      case 1:
        fs::create_symlink(kTargets[next() % std::size(kTargets)], name, ignored);
        break;
      case 2: {
        const fs::path other = scratch() / kNames[next() % std::size(kNames)];
        if (fs::is_regular_file(fs::symlink_status(other, ignored))) fs::create_hard_link(other, name, ignored);
        break;
      }
      case 3:
        fs::create_directory(name, ignored);
        break;
    }
  }
  const std::uint8_t how = next();
  std::string target = kNames[next() % std::size(kNames)];
  if (how & 4) target += "/";
  const Bytes bytes(data + std::min(at, size), data + size);
  const std::string path = (scratch() / target).string();

  const auto before = snapshot();
  const auto resolved = target.ends_with("/") ? std::nullopt : resolve(target);
  std::error_code why;
  bool saved = false;
  bool creating = false;
  bool exists = false;  // create_new_file found the name taken: no error
  switch (how % 3) {
    case 0:
      saved = files::save_file(path, bytes, why);
      break;
    case 1: {
      files::StreamedFile file;
      saved = file.open(path, why);
      for (std::size_t i = 0, piece = 1; saved && i < bytes.size(); i += piece, piece = piece * 2 + 1) {
        saved = file.write(std::span(bytes).subspan(i, std::min(piece, bytes.size() - i)), why);
      }
      saved = saved && file.commit(why);
      break;
    }
    case 2: {
      creating = true;
      const files::CreateResult result = files::create_new_file(path, bytes, why);
      saved = result == files::CreateResult::created;
      exists = result == files::CreateResult::exists;
      if (exists) require(before.count(target) != 0 || target.ends_with("/"));
      if (result == files::CreateResult::created) require(before.count(target) == 0);
      break;
    }
  }
  const auto after = snapshot();
  for (const auto& [name, entry] : after) require(fs::path(name).filename().string().rfind(".tmp-", 0) != 0);
  if (!saved) {
    require(after == before);
    require(static_cast<bool>(why) != exists);
    return 0;
  }
  require(!why);
  require(resolved.has_value());
  const std::string file = creating ? target : *resolved;
  require(after.count(file) == 1 && after.at(file).kind == 'f');
  require(after.at(file).data == std::string(bytes.begin(), bytes.end()));
  const auto old = before.find(file);
  if (old != before.end()) {
    require(old->second.kind == 'f');
    require((after.at(file).mode & 0777) == (old->second.mode & 0777));
    if (old->second.links > 1) require(after.at(file).inode == old->second.inode);
  }
  const ino_t old_inode = old != before.end() ? old->second.inode : 0;
  for (const auto& [name, entry] : before) {
    if (name == file) continue;
    if (entry.kind == 'f' && entry.inode == old_inode) {  // another name of the file
      require(after.count(name) == 1 && after.at(name).data == after.at(file).data);
      continue;
    }
    require(after.count(name) == 1);
    Entry now = after.at(name);
    if (entry.kind == 'f' && old_inode != 0 && now.inode == old_inode) continue;
    require(now.kind == entry.kind && now.data == entry.data && now.inode == entry.inode);
  }
  for (const auto& [name, entry] : after) require(before.count(name) == 1 || name == file);
  return 0;
}
