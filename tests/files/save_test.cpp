// Saving a file: new files appear whole, existing ones are replaced only where a
// plain write would be allowed and keep who owns them and who may use them, links are
// followed to the file they name, and where a replacement cannot be made or would
// change what a name means the file is written in place.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "files/files.h"
#include "files/streamed.h"
#include "files/testing.h"
#include "scratch.h"

namespace {

using namespace files_testing;

const Bytes kOld = some_bytes(50000, 1);
const Bytes kNew = some_bytes(80000, 2);

/// How the bytes reach a save: all at once, or streamed in pieces of uneven sizes
/// through a StreamedFile, which must save them by the same rules.
enum class Form { whole, streamed };

void PrintTo(Form form, std::ostream* os) { *os << (form == Form::streamed ? "streamed" : "whole"); }

Form saving_form = Form::whole;  // the form of the running test

bool streamed_save(const std::string& path, std::span<const std::uint8_t> bytes, std::error_code& why) {
  files::StreamedFile file;
  if (!file.open(path, why)) return false;
  std::size_t piece = 1;
  for (std::size_t at = 0; at < bytes.size(); piece = piece * 3 + 7) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    if (!file.write(bytes.subspan(at, n), why)) return false;
    at += n;
  }
  return file.commit(why);
}

bool save(const std::string& path, std::span<const std::uint8_t> bytes, std::error_code& why) {
  return saving_form == Form::streamed ? streamed_save(path, bytes, why) : files::save_file(path, bytes, why);
}

bool save(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::error_code ignored;
  return save(path, bytes, ignored);
}

std::string save_report(const std::string& path, const Bytes& bytes, std::errc expected_failure = std::errc{}) {
  std::error_code why;
  const bool saved = save(path, bytes, why);
  if (expected_failure == std::errc{}) return saved ? "" : "save failed: " + why.message();
  if (saved) return "the save succeeded";
  if (why != expected_failure) return "the reason given was " + why.message();
  return {};
}

/// Each test runs with unnamed temporary files, as on Linux, and with named ones, as
/// where the system has none; and with the bytes given whole and streamed.
class SaveTest : public testing::TestWithParam<std::tuple<bool, Form>> {
 protected:
  void SetUp() override {
    files::testing::allow_unnamed_temporaries(std::get<0>(GetParam()));
    saving_form = std::get<1>(GetParam());
  }
  void TearDown() override {
    files::testing::allow_unnamed_temporaries(true);
    saving_form = Form::whole;
  }
  Scratch dir_;
};

std::string save_test_name(const testing::TestParamInfo<std::tuple<bool, Form>>& info) {
  return std::string(std::get<0>(info.param) ? "Unnamed" : "Named") +
         (std::get<1>(info.param) == Form::streamed ? "Streamed" : "");
}

// --- New files and plain replacements.

TEST_P(SaveTest, NewFileHoldsTheBytes) {
  for (const Bytes& bytes : {kNew, Bytes{}}) {
    SCOPED_TRACE(bytes.size());
    fs::remove(dir_.file("out"));
    EXPECT_EQ(save_report(dir_.file("out"), bytes), "");
    EXPECT_EQ(contents(dir_.file("out")), bytes);
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"out"});
  }
}

// A replacement is a new file: a reader of the old one goes on seeing the old bytes.
TEST_P(SaveTest, ExistingFileIsReplacedByANewOne) {
  put_file(dir_.file("out"), kOld);
  const ino_t old_inode = entry(dir_.file("out")).st_ino;
  EXPECT_EQ(save_report(dir_.file("out"), kNew), "");
  EXPECT_EQ(contents(dir_.file("out")), kNew);
  EXPECT_NE(entry(dir_.file("out")).st_ino, old_inode);
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"out"});
}

TEST_P(SaveTest, NewFileModeFollowsTheUmask) {
  const struct {
    mode_t mask, mode;
  } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}, {0277, 0400}};
  for (const auto& c : cases) {
    SCOPED_TRACE("umask " + std::to_string(c.mask));
    fs::remove(dir_.file("out"));
    const ChildEnd end = in_child([&] { return save_report(dir_.file("out"), kNew); }, ChildOptions().mask(c.mask));
    EXPECT_TRUE(end.ok()) << end.describe();
    EXPECT_EQ(entry(dir_.file("out")).st_mode & 07777, c.mode);
  }
}

// The replaced file's mode, whatever the umask of the saving process.
TEST_P(SaveTest, ReplacementKeepsTheMode) {
  for (const mode_t mode : {0600, 0640, 0604, 0660, 0700, 0751, 0777, 0200}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    put_file(dir_.file("out"), kOld, mode);
    if (superuser()) {
      ASSERT_EQ(::chown(dir_.file("out").c_str(), ordinary_user().uid, ordinary_user().gid), 0);
    }
    const ChildEnd end =
        in_child([&] { return save_report(dir_.file("out"), kNew); }, ChildOptions().as_user().mask(077));
    EXPECT_TRUE(end.ok()) << end.describe();
    EXPECT_EQ(entry(dir_.file("out")).st_mode & 07777, mode);
    fs::permissions(dir_.file("out"), fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(contents(dir_.file("out")), kNew);
    fs::remove(dir_.file("out"));
  }
}

TEST_P(SaveTest, ReplacementKeepsExtendedAttributes) {
  put_file(dir_.file("out"), kOld);
  const std::string note = "a note about the picture";
  ASSERT_EQ(::setxattr(dir_.file("out").c_str(), "user.note", note.data(), note.size(), 0), 0)
      << std::strerror(errno);
  EXPECT_EQ(save_report(dir_.file("out"), kNew), "");
  char value[64] = {};
  const ssize_t n = ::getxattr(dir_.file("out").c_str(), "user.note", value, sizeof value);
  EXPECT_EQ(std::string(value, n > 0 ? static_cast<std::size_t>(n) : 0), note);
}

// An access list gives one more user the right to write while the owning group may
// only read; the mode's group bits show the list's mask (rw). The list comes along,
// so the group does not gain the right to write.
TEST_P(SaveTest, ReplacementKeepsTheAccessList) {
  put_file(dir_.file("out"), kOld, 0640);
  // The kernel's form of an access list: a version word, then (tag, permissions, id).
  const auto entry_bytes = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    return Bytes{static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
                 static_cast<std::uint8_t>(perm), 0,
                 static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
                 static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24)};
  };
  Bytes list = {2, 0, 0, 0};
  for (const Bytes& e : {entry_bytes(0x01, 6, 0xffffffff), entry_bytes(0x02, 6, 4321),
                         entry_bytes(0x04, 4, 0xffffffff), entry_bytes(0x10, 6, 0xffffffff),
                         entry_bytes(0x20, 0, 0xffffffff)}) {
    list.insert(list.end(), e.begin(), e.end());
  }
  ASSERT_EQ(::setxattr(dir_.file("out").c_str(), "system.posix_acl_access", list.data(), list.size(), 0), 0)
      << std::strerror(errno);
  ASSERT_EQ(entry(dir_.file("out")).st_mode & 07777, 0660u);

  EXPECT_EQ(save_report(dir_.file("out"), kNew), "");
  EXPECT_EQ(contents(dir_.file("out")), kNew);
  EXPECT_EQ(entry(dir_.file("out")).st_mode & 07777, 0660u);
  Bytes now(list.size() + 64);
  const ssize_t n = ::getxattr(dir_.file("out").c_str(), "system.posix_acl_access", now.data(), now.size());
  ASSERT_GE(n, 0) << "the access list went: " << std::strerror(errno);
  now.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(now, list);
}

// The superuser's replacement of another user's file stays that user's, with its
// mode, even one without write permission (which does not bind the superuser's plain
// writes either).
TEST_P(SaveTest, SuperuserKeepsTheOwnerAndGroup) {
  ASSERT_TRUE(superuser()) << kNeedsSuperuser;
  for (const mode_t mode : {0640, 0444}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    put_file(dir_.file("out"), kOld, mode);
    ASSERT_EQ(::chown(dir_.file("out").c_str(), 65534, 65533), 0);
    const ino_t old_inode = entry(dir_.file("out")).st_ino;
    EXPECT_EQ(save_report(dir_.file("out"), kNew), "");
    const struct stat st = entry(dir_.file("out"));
    EXPECT_NE(st.st_ino, old_inode) << "replaced";
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65533u);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(contents(dir_.file("out")), kNew);
    fs::remove(dir_.file("out"));
  }
}

// A file a user may write but not own: the new bytes go into it, so that it stays its
// owner's rather than becoming the saving user's.
TEST_P(SaveTest, FileOfAnotherOwnerIsWrittenInPlace) {
  ASSERT_TRUE(superuser()) << kNeedsSuperuser;
  put_file(dir_.file("out"), kOld, 0666);  // the superuser's, in the ordinary user's directory
  const ino_t old_inode = entry(dir_.file("out")).st_ino;
  const ChildEnd end = in_child([&] { return save_report(dir_.file("out"), kNew); }, ChildOptions().as_user());
  EXPECT_TRUE(end.ok()) << end.describe();
  const struct stat st = entry(dir_.file("out"));
  EXPECT_EQ(st.st_ino, old_inode);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(contents(dir_.file("out")), kNew);
}

// --- What a plain write would be refused, the save is refused.

TEST_P(SaveTest, FileTheUserCannotWriteIsKept) {
  // The ordinary user's directory; the file the superuser's when the tests run as the
  // superuser, else the user's own (the owner is refused too without write permission).
  for (const mode_t mode : {0444, 0400, 0000, 0555}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    put_file(dir_.file("out"), kOld, mode);
    const struct stat before = entry(dir_.file("out"));
    const ChildEnd end = in_child([&] { return save_report(dir_.file("out"), kNew, std::errc::permission_denied); },
                                  ChildOptions().as_user());
    EXPECT_TRUE(end.ok()) << end.describe();
    const struct stat after = entry(dir_.file("out"));
    expect_same_entry(after, before);
    fs::permissions(dir_.file("out"), fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(contents(dir_.file("out")), kOld);
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"out"});
    fs::remove(dir_.file("out"));
  }
}

// A directory the user cannot write: a file there that the user may write is written
// in place; one the user may not write stays as it was.
TEST_P(SaveTest, ReadOnlyDirectory) {
  const fs::path sub = dir_.path() / "sub";
  fs::create_directory(sub);
  put_file(sub / "writable", kOld, 0666);
  put_file(sub / "protected", kOld, 0444);
  const ino_t writable_inode = entry(sub / "writable").st_ino;
  ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
  const ChildEnd end = in_child(
      [&] {
        return save_report((sub / "writable").string(), kNew) +
               save_report((sub / "protected").string(), kNew, std::errc::permission_denied) +
               save_report((sub / "new").string(), kNew, std::errc::permission_denied);
      },
      ChildOptions().as_user());
  EXPECT_TRUE(end.ok()) << end.describe();
  EXPECT_EQ(contents(sub / "writable"), kNew);
  EXPECT_EQ(entry(sub / "writable").st_ino, writable_inode) << "written in place";
  EXPECT_EQ(contents(sub / "protected"), kOld);
  EXPECT_EQ(names_in(sub), (std::vector<std::string>{"protected", "writable"}));
}

// In a sticky directory (as /tmp) a user may write another's file but not rename over
// it: the file is written in place.
TEST_P(SaveTest, StickyDirectoryFileIsWrittenInPlace) {
  const fs::path sticky = dir_.path() / "sticky";
  fs::create_directory(sticky);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  put_file(sticky / "shared", kOld, 0666);
  const ino_t inode = entry(sticky / "shared").st_ino;
  const ChildEnd end = in_child([&] { return save_report((sticky / "shared").string(), kNew); },
                                ChildOptions().as_user());
  EXPECT_TRUE(end.ok()) << end.describe();
  EXPECT_EQ(contents(sticky / "shared"), kNew);
  if (superuser()) {
    EXPECT_EQ(entry(sticky / "shared").st_ino, inode);
  }
  EXPECT_EQ(names_in(sticky), std::vector<std::string>{"shared"});
}

// --- Failed saves.

// The file-size limit makes the write fail part way through. With the process
// prepared, the failure is an error (EFBIG), not the end of the process.
TEST_P(SaveTest, FailedWriteKeepsTheOldFileAndLeavesNothing) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "over an existing file" : "new file");
    fs::remove(dir_.file("out"));
    if (existing) put_file(dir_.file("out"), kOld);
    const ChildEnd end = in_child(
        [&] {
          files::prepare_process();
          return save_report(dir_.file("out"), kNew, std::errc::file_too_large);
        },
        ChildOptions().file_size(30000));
    EXPECT_TRUE(end.ok()) << end.describe();
    if (existing) {
      EXPECT_EQ(contents(dir_.file("out")), kOld);
      EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"out"});
    } else {
      EXPECT_TRUE(names_in(dir_.path()).empty());
    }
  }
}

TEST_P(SaveTest, MissingDirectoryFails) {
  EXPECT_EQ(save_report(dir_.file("absent/out"), kNew, std::errc::no_such_file_or_directory), "");
  EXPECT_TRUE(names_in(dir_.path()).empty());
}

TEST_P(SaveTest, DirectoryIsNotReplaced) {
  fs::create_directory(dir_.file("sub"));
  for (const std::string name : {"sub", "sub/", "sub/."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(save_report(dir_.file(name), kNew, std::errc::is_a_directory), "");
    EXPECT_TRUE(fs::is_directory(dir_.file("sub")));
    EXPECT_TRUE(names_in(dir_.file("sub")).empty());
  }
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"sub"});
}

// --- Names of any length.

TEST_P(SaveTest, LongNames) {
  for (const std::size_t length : {249, 250, 251, 252, 253, 254, 255}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    EXPECT_EQ(save_report(dir_.file(name), kOld), "") << "new";
    EXPECT_EQ(save_report(dir_.file(name), kNew), "") << "replaced";
    EXPECT_EQ(contents(dir_.file(name)), kNew);
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{name});
    fs::remove(dir_.file(name));
  }
  EXPECT_EQ(save_report(dir_.file(std::string(256, 'n')), kNew, std::errc::filename_too_long), "");
}

// --- Symbolic links: the file they name is replaced in its own directory.

struct LinkCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // link, what it holds; the first is saved
  std::string file;                                        // the file the chain names
};

TEST_P(SaveTest, LinksStayLinksAndTheirFileIsReplaced) {
  const LinkCase cases[] = {
      {"SameDirectory", {{"out", "real"}}, "real"},
      {"OtherDirectory", {{"out", "a/real"}}, "a/real"},
      {"UpAndAcross", {{"a/out", "../b/real"}}, "b/real"},
      {"Absolute", {{"out", (dir_.path() / "b/real").string()}}, "b/real"},
      {"Chain", {{"out", "a/one"}, {"a/one", "../b/two"}, {"b/two", "real"}}, "b/real"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_.path() / "a");
    fs::remove_all(dir_.path() / "b");
    for (const auto& name : names_in(dir_.path())) fs::remove(dir_.path() / name);
    fs::create_directory(dir_.path() / "a");
    fs::create_directory(dir_.path() / "b");
    for (const auto& [link, to] : c.links) fs::create_symlink(to, dir_.path() / link);
    put_file(dir_.path() / c.file, kOld, 0640);
    const ino_t old_inode = entry(dir_.path() / c.file).st_ino;
    const auto listing = [&] {
      return std::vector<std::vector<std::string>>{names_in(dir_.path()), names_in(dir_.path() / "a"),
                                                   names_in(dir_.path() / "b")};
    };
    const auto before = listing();

    EXPECT_EQ(save_report(dir_.file(c.links.front().first), kNew), "");
    for (const auto& [link, to] : c.links) {
      EXPECT_TRUE(fs::is_symlink(dir_.path() / link)) << link;
      EXPECT_EQ(fs::read_symlink(dir_.path() / link), to) << link;
    }
    EXPECT_EQ(contents(dir_.path() / c.file), kNew);
    EXPECT_NE(entry(dir_.path() / c.file).st_ino, old_inode) << "replaced, not written in place";
    EXPECT_EQ(entry(dir_.path() / c.file).st_mode & 07777, 0640u);
    EXPECT_EQ(listing(), before) << "no temporary file anywhere";
  }
}

// A failed save through a link leaves the file it names as it was.
TEST_P(SaveTest, FailedSaveThroughALinkKeepsItsFile) {
  fs::create_directory(dir_.path() / "a");
  put_file(dir_.path() / "a/real", kOld);
  fs::create_symlink("a/real", dir_.path() / "out");
  const ChildEnd end = in_child(
      [&] {
        files::prepare_process();
        return save_report(dir_.file("out"), kNew, std::errc::file_too_large);
      },
      ChildOptions().file_size(30000));
  EXPECT_TRUE(end.ok()) << end.describe();
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "out"));
  EXPECT_EQ(contents(dir_.path() / "a/real"), kOld);
  EXPECT_EQ(names_in(dir_.path() / "a"), std::vector<std::string>{"real"});
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"a", "out"}));
}

// A link that names no file: the file is created where the link points, as a plain
// write through the link would; the link stays.
TEST_P(SaveTest, DanglingLinkCreatesItsTarget) {
  fs::create_directory(dir_.path() / "a");
  fs::create_symlink("a/new", dir_.path() / "out");
  fs::create_symlink("missing/new", dir_.path() / "nowhere");
  {
    UmaskScope mask(027);
    EXPECT_EQ(save_report(dir_.file("out"), kNew), "");
  }
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "out"));
  EXPECT_EQ(contents(dir_.path() / "a/new"), kNew);
  EXPECT_EQ(entry(dir_.path() / "a/new").st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(dir_.path() / "a"), std::vector<std::string>{"new"});

  EXPECT_EQ(save_report(dir_.file("nowhere"), kNew, std::errc::no_such_file_or_directory), "");
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"a", "nowhere", "out"}));
}

TEST_P(SaveTest, LinkLoopFails) {
  fs::create_symlink("two", dir_.path() / "one");
  fs::create_symlink("one", dir_.path() / "two");
  EXPECT_EQ(save_report(dir_.file("one"), kNew, std::errc::too_many_symbolic_link_levels), "");
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"one", "two"}));
}

// Two saves of one name at once: the name ends up holding one of them whole, never a
// mixture, whether it is the file's own name or a link to it.
TEST_P(SaveTest, SavesAtOnceNeverMix) {
  const Bytes big[2] = {some_bytes(4 << 20, 21), some_bytes(4 << 20, 22)};
  fs::create_directory(dir_.path() / "a");
  put_file(dir_.path() / "a/real", kOld);
  fs::create_symlink("a/real", dir_.path() / "link");
  for (const std::string name : {"a/real", "link"}) {
    SCOPED_TRACE(name);
    for (int round = 0; round < 5; ++round) {
      std::thread other([&] { save(dir_.file(name), big[1]); });
      save(dir_.file(name), big[0]);
      other.join();
      const auto now = contents(dir_.path() / "a/real");
      ASSERT_TRUE(now == big[0] || now == big[1]) << "round " << round;
    }
    EXPECT_TRUE(fs::is_symlink(dir_.path() / "link"));
    EXPECT_EQ(names_in(dir_.path() / "a"), std::vector<std::string>{"real"});
  }
}

// --- Written in place.

// Every name of a file with several hard links goes on naming it.
TEST_P(SaveTest, HardLinkedFileIsWrittenInPlace) {
  put_file(dir_.file("out"), kOld, 0640);
  fs::create_hard_link(dir_.file("out"), dir_.file("other"));
  const ino_t inode = entry(dir_.file("out")).st_ino;
  EXPECT_EQ(save_report(dir_.file("out"), kNew), "");
  EXPECT_EQ(contents(dir_.file("out")), kNew);
  EXPECT_EQ(contents(dir_.file("other")), kNew);
  EXPECT_EQ(entry(dir_.file("out")).st_ino, inode);
  EXPECT_EQ(entry(dir_.file("out")).st_nlink, 2u);
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"other", "out"}));
  // Shorter bytes leave nothing of the longer file after them.
  const Bytes shorter = some_bytes(1000, 3);
  EXPECT_EQ(save_report(dir_.file("out"), shorter), "");
  EXPECT_EQ(contents(dir_.file("other")), shorter);
  EXPECT_EQ(entry(dir_.file("out")).st_ino, inode);
}

// A save written in place that cannot write the whole file leaves the old one as it
// was: the file-size limit is checked, and the room the new bytes need reserved,
// before the first byte changes. Each way to a write in place (another hard link, a
// directory the user cannot write, an open file named under /proc), each against
// both limits, on a small file system of the test's own.
TEST_P(SaveTest, WriteInPlaceThatCannotBeWholeKeepsTheOldFile) {
  enum class Way { hard_link, read_only_directory, open_file };
  enum class Limit { file_size, full_disk };
  const fs::path small = dir_.path() / "small";
  fs::create_directory(small);
  for (const Way way : {Way::hard_link, Way::read_only_directory, Way::open_file}) {
    for (const Limit limit : {Limit::file_size, Limit::full_disk}) {
      SCOPED_TRACE(std::string(way == Way::hard_link             ? "hard link"
                               : way == Way::read_only_directory ? "read-only directory"
                                                                 : "open file") +
                   (limit == Limit::file_size ? ", file-size limit" : ", full disk"));
      ChildOptions options = ChildOptions().tmpfs(small, 256 << 10);
      if (way == Way::read_only_directory) options.as_user();
      // Between the old size and the new: the old file may be written, the new not.
      if (limit == Limit::file_size) options.file_size(60000);
      const ChildEnd end = in_child(
          [&]() -> std::string {
            files::prepare_process();
            const fs::path place = small / "place";
            const fs::path out = place / "out";
            try {
              fs::create_directory(place);
              put_file(out, kOld, 0666);
              if (way == Way::hard_link) fs::create_hard_link(out, small / "other");
              // 64 pages: the old file takes 13, the filler all but 4 of the rest; the
              // new bytes need 20.
              if (limit == Limit::full_disk) put_file(small / "filler", Bytes(47 * 4096, 0));
            } catch (const std::exception& e) {
              return e.what();
            }
            if (way == Way::read_only_directory && ::chmod(place.c_str(), 0555) != 0) return "chmod failed";
            const ino_t inode = entry(out).st_ino;
            std::string name = out.string();
            if (way == Way::open_file) {
              const int fd = ::open(out.c_str(), O_WRONLY);
              if (fd < 0) return "open failed";
              name = "/dev/fd/" + std::to_string(fd);
            }
            std::string report = save_report(
                name, kNew, limit == Limit::file_size ? std::errc::file_too_large : std::errc::no_space_on_device);
            if (contents(out) != kOld) report += " the file no longer holds the old bytes;";
            if (way == Way::hard_link && contents(small / "other") != kOld) report += " its other name changed;";
            if (entry(out).st_ino != inode) report += " the file was replaced;";
            if (names_in(place) != std::vector<std::string>{"out"}) report += " other files were left;";
            return report;
          },
          options);
      EXPECT_TRUE(end.ok()) << end.describe();
    }
  }
}

// Devices are reached through links in the test's own directory, so that a save that
// wrongly renamed over its target could only replace the link.
TEST_P(SaveTest, DevicesAreWrittenThrough) {
  fs::create_symlink("/dev/null", dir_.path() / "null");
  fs::create_symlink("/dev/full", dir_.path() / "full");
  EXPECT_EQ(save_report(dir_.file("null"), kNew), "");
  EXPECT_EQ(save_report(dir_.file("full"), kNew, std::errc::no_space_on_device), "");
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "null"));
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "full"));
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"full", "null"}));
}

TEST_P(SaveTest, NamedPipeIsWrittenThrough) {
  const std::string fifo = dir_.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Bytes received;
  std::thread reader([&] {
    const auto got = files::read_file(fifo);
    if (got) received = *got;
  });
  EXPECT_EQ(save_report(fifo, kNew), "");
  reader.join();
  EXPECT_EQ(received, kNew);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"fifo"});
}

// A name under /proc stands for an open file, not a path: that file gets the bytes.
TEST_P(SaveTest, OpenFileNamedUnderProc) {
  put_file(dir_.file("out"), kOld);
  const ino_t inode = entry(dir_.file("out")).st_ino;
  const ChildEnd end = in_child([&]() -> std::string {
    const int fd = ::open(dir_.file("out").c_str(), O_WRONLY);
    if (fd < 0) return "open failed";
    return save_report("/dev/fd/" + std::to_string(fd), kNew);
  });
  EXPECT_TRUE(end.ok()) << end.describe();
  EXPECT_EQ(contents(dir_.file("out")), kNew);
  EXPECT_EQ(entry(dir_.file("out")).st_ino, inode);
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"out"});
}

// A file system with no room for a second copy: the bytes go in place when they fit
// there, in the file's own blocks and what is left free; otherwise the old file stays.
TEST_P(SaveTest, NoRoomForASecondCopy) {
  const struct {
    const char* name;
    std::size_t size;
    bool fits;
  } cases[] = {{"SameSize", 400 << 10, true}, {"Larger", 600 << 10, true}, {"TooLarge", 900 << 10, false}};
  const fs::path small = dir_.path() / "small";
  fs::create_directory(small);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildEnd end = in_child(
        [&]() -> std::string {
          // 1 MiB: the old file takes 400 KiB, a filler all but 300 KiB of the rest.
          const Bytes old = some_bytes(400 << 10, 31);
          const Bytes bytes = some_bytes(c.size, 32);
          try {
            put_file(small / "out", old);
            put_file(small / "filler", Bytes((1 << 20) - (700 << 10), 0));
          } catch (const std::exception& e) {
            return e.what();
          }
          const ino_t inode = entry(small / "out").st_ino;
          std::string report = save_report((small / "out").string(), bytes, c.fits ? std::errc{} : std::errc::no_space_on_device);
          if (contents(small / "out") != (c.fits ? bytes : old)) report += " the file holds the wrong bytes;";
          if (entry(small / "out").st_ino != inode) report += " the file was not written in place;";
          if (names_in(small) != std::vector<std::string>{"filler", "out"}) report += " other files were left;";
          return report;
        },
        ChildOptions().tmpfs(small, 1 << 20));
    EXPECT_TRUE(end.ok()) << end.describe();
  }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, SaveTest, testing::Combine(testing::Bool(), testing::Values(Form::whole, Form::streamed)),
                         save_test_name);

}  // namespace
