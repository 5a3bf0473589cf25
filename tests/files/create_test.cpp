// Creating a file only where no entry has its name: whatever holds the name already
// is left alone, the new file appears whole, and of creators racing for one name
// exactly one creates it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files.h"
#include "files/testing.h"
#include "scratch.h"

namespace {

using namespace files_testing;
using files::CreateResult;

// The tests call files::create_new_file, mostly in a child process whose umask, user or file-size
// limit suits the case, and then examine the directory from the parent. A child's lambda returns
// an empty string for success and otherwise says what went wrong, which the parent prints from
// ChildEnd. The fixture runs each test twice, with unnamed temporaries allowed and disallowed, and
// both runs must meet the same expectations.
const Bytes kBytes = some_bytes(70000, 41);

std::string result_name(CreateResult r) {
  switch (r) {
    case CreateResult::created:
      return "created";
    case CreateResult::exists:
      return "exists";
    case CreateResult::failed:
      return "failed";
  }
  return "?";
}

class CreateTest : public testing::TestWithParam<bool> {
 protected:
  // Set before the test starts its children, so that they inherit it. TearDown puts back true, or
  // a Named run would leave the setting off for later tests in this process.
  void SetUp() override { files::testing::allow_unnamed_temporaries(GetParam()); }
  void TearDown() override { files::testing::allow_unnamed_temporaries(true); }
  Scratch dir_;
};

TEST_P(CreateTest, CreatesTheFileWithPlainPermissions) {
  const ChildEnd end = in_child(
      [&]() -> std::string {
        // Starts as an error, so that the check below proves success clears it.
        std::error_code why = std::make_error_code(std::errc::io_error);
        const CreateResult r = files::create_new_file(dir_.file("doc"), kBytes, why);
        if (r != CreateResult::created) return result_name(r) + ": " + why.message();
        if (why) return "the reason was not cleared";
        return {};
      },
      ChildOptions().mask(027));
  EXPECT_TRUE(end.ok()) << end.describe();
  EXPECT_EQ(contents(dir_.file("doc")), kBytes);
  // A plain create asks for 0666, and the umask 027 takes away group write and everything for
  // others: 0640. A temporary's private mode such as 0600 would show here.
  EXPECT_EQ(entry(dir_.file("doc")).st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"doc"});
}

// Whatever has the name counts as existing and is never opened, read or changed:
// unreadable files, directories, links to nothing, named pipes.
TEST_P(CreateTest, AnyEntryOfThatNameIsLeftAlone) {
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"File", [](const fs::path& p) { put_file(p, {'x'}); }},
      {"EmptyFile", [](const fs::path& p) { put_file(p, {}); }},
      {"UnreadableFile", [](const fs::path& p) { put_file(p, {'x', 'y'}, 0000); }},
      {"Directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"LinkToNothing", [](const fs::path& p) { fs::create_symlink("nothing-here", p); }},
      {"LinkToAFile", [](const fs::path& p) {
         put_file(p.parent_path() / "other", {'o'});
         fs::create_symlink("other", p);
       }},
      {"NamedPipe", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory, and LinkToAFile makes "other" as well as "doc", so everything
    // goes before each case.
    for (const auto& name : names_in(dir_.path())) fs::remove_all(dir_.path() / name);
    const fs::path doc = dir_.path() / "doc";
    c.make(doc);
    const struct stat before = entry(doc);
    const auto listing = names_in(dir_.path());
    // Run as the ordinary user because root could read the file of mode 0000.
    const ChildEnd end = in_child(
        [&]() -> std::string {
          std::error_code why;
          const CreateResult r = files::create_new_file(doc.string(), kBytes, why);
          if (r != CreateResult::exists) return result_name(r) + " " + why.message();
          return {};
        },
        ChildOptions().as_user());
    EXPECT_TRUE(end.ok()) << end.describe();
    const struct stat after = entry(doc);
    // A new inode would mean the entry was replaced; a changed size or time, that it was written
    // in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Compared with the earlier listing rather than with "doc" alone, since LinkToAFile has two
    // names.
    EXPECT_EQ(names_in(dir_.path()), listing) << "no file created beside it";
  }
}

TEST_P(CreateTest, Failures) {
  fs::create_directory(dir_.path() / "locked");
  // Mode 0555 lets the directory be searched but takes no new entries. Root is not bound by it,
  // hence as_user() in that case.
  ASSERT_EQ(::chmod((dir_.path() / "locked").c_str(), 0555), 0);
  const struct {
    const char* name;
    std::string path;
    ChildOptions options;
    std::errc reason;
  } cases[] = {
      {"MissingDirectory", dir_.file("absent/doc"), ChildOptions(), std::errc::no_such_file_or_directory},
      {"DirectoryNotWritable", dir_.file("locked/doc"), ChildOptions().as_user(), std::errc::permission_denied},
      {"WriteFails", dir_.file("doc"), ChildOptions().file_size(4096), std::errc::file_too_large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildEnd end = in_child(
        [&]() -> std::string {
          // Needed for WriteFails: 70000 bytes pass the 4096 limit, and by default SIGXFSZ would
          // end the child before it could report file_too_large.
          files::prepare_process();
          std::error_code why;
          const CreateResult r = files::create_new_file(c.path, kBytes, why);
          if (r != CreateResult::failed) return result_name(r);
          if (why != c.reason) return "the reason given was " + why.message();
          return {};
        },
        c.options);
    EXPECT_TRUE(end.ok()) << end.describe();
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"locked"}) << "nothing left behind";
    EXPECT_TRUE(names_in(dir_.path() / "locked").empty());
  }
}

// Creators started together: one creates the file with its bytes, the others find it.
TEST_P(CreateTest, OfRacingCreatorsExactlyOneCreates) {
  constexpr int kCreators = 8;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    fs::remove(dir_.file("doc"));
    // The pipe is the starting signal. Children block in read until no write end is open, so each
    // closes its own copy and the parent closes the last one after all the forks.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kCreators; ++i) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(start[1]);
        char go;
        if (::read(start[0], &go, 1) != 0) ::_exit(9);  // the start is the end of the pipe
        // Each child writes different bytes, so the contents tell who won. Child 3 uses seed 103
        // and exits with 13, from which the parent recovers creator 3; 0 means the file existed, 8
        // a failed create, 9 a bad start.
        const CreateResult r = files::create_new_file(dir_.file("doc"), some_bytes(300000, 100 + i));
        ::_exit(r == CreateResult::created ? 10 + i : r == CreateResult::exists ? 0 : 8);
      }
      children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    // Codes 8 and 9 raise neither count, so such a child makes the totals below fall short.
    int creator = -1, created = 0, others = 0;
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      const int code = WEXITSTATUS(status);
      if (code >= 10) {
        ++created;
        creator = code - 10;
      } else if (code == 0) {
        ++others;
      }
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(others, kCreators - 1);
    if (creator >= 0) {
      EXPECT_EQ(contents(dir_.file("doc")), some_bytes(300000, 100 + creator));
    }
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"doc"});
  }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, CreateTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Unnamed" : "Named"; });

}  // namespace
