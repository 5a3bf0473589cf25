// Files written into a directory as a set: all of them appear, or the directory stays
// exactly as it was, whichever way the set fails.
#include "files/folder_set.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "files/files.h"
#include "scratch.h"

namespace {

using namespace files_testing;

/// What a directory holds: each name with its inode, mode and bytes.
struct EntryState {
  ino_t inode;
  mode_t mode;
  std::optional<Bytes> bytes;
  bool operator==(const EntryState&) const = default;
};
std::map<std::string, EntryState> state_of(const fs::path& dir) {
  std::map<std::string, EntryState> out;
  for (const std::string& name : names_in(dir)) {
    const struct stat st = entry(dir / name);
    out[name] = {st.st_ino, st.st_mode,
                 S_ISREG(st.st_mode) ? contents(dir / name) : std::nullopt};
  }
  return out;
}

const Bytes kOld1 = some_bytes(3000, 1);
const Bytes kOld2 = some_bytes(4000, 2);
const Bytes kNew1 = some_bytes(5000, 11);
const Bytes kNew2 = some_bytes(6000, 12);
const Bytes kNew3 = some_bytes(7000, 13);

class FolderSetTest : public testing::Test {
 protected:
  /// The directory "frames" with two frames of an earlier run and a file of the user's.
  fs::path earlier_run() {
    const fs::path frames = dir_.path() / "frames";
    fs::create_directory(frames);
    put_file(frames / "frame-1", kOld1, 0640);
    put_file(frames / "frame-2", kOld2, 0644);
    put_file(frames / "notes.txt", some_bytes(10, 9), 0600);
    // All the ordinary user's, who runs the sets that permissions bind.
    const User user = ordinary_user();
    for (const fs::path& p : {frames, frames / "frame-1", frames / "frame-2", frames / "notes.txt"}) {
      EXPECT_EQ(::chown(p.c_str(), user.uid, user.gid), 0);
    }
    return frames;
  }
  Scratch dir_;
};

TEST_F(FolderSetTest, CommittedSetReplacesAndAddsTogether) {
  const fs::path frames = earlier_run();
  const auto notes = state_of(frames)["notes.txt"];
  {
    const UmaskScope mask(022);
    files::FolderSet set;
    std::error_code why;
    ASSERT_TRUE(set.open(frames.string(), why)) << why.message();
    ASSERT_TRUE(set.add("frame-1", some_bytes(10, 99), why)) << why.message();
    ASSERT_TRUE(set.add("frame-2", kNew2, why)) << why.message();
    ASSERT_TRUE(set.add("frame-3", kNew3, why)) << why.message();
    ASSERT_TRUE(set.add("frame-1", kNew1, why)) << why.message();  // added again: the last bytes
    // Nothing shows before the commit but the hidden folder.
    EXPECT_EQ(contents(frames / "frame-1"), kOld1);
    EXPECT_FALSE(fs::exists(frames / "frame-3"));
    EXPECT_EQ(names_in(frames).size(), 4u);
    ASSERT_TRUE(set.commit(why)) << why.message();
  }
  EXPECT_EQ(names_in(frames), (std::vector<std::string>{"frame-1", "frame-2", "frame-3", "notes.txt"}));
  EXPECT_EQ(contents(frames / "frame-1"), kNew1);
  EXPECT_EQ(contents(frames / "frame-2"), kNew2);
  EXPECT_EQ(contents(frames / "frame-3"), kNew3);
  // A replacement keeps the permissions of the file it replaces; a new file has those
  // of a plain create.
  EXPECT_EQ(entry(frames / "frame-1").st_mode & 07777, 0640u);
  EXPECT_EQ(entry(frames / "frame-2").st_mode & 07777, 0644u);
  EXPECT_EQ(entry(frames / "frame-3").st_mode & 07777, 0644u);
  EXPECT_EQ(state_of(frames)["notes.txt"], notes);
}

// A directory that is not there is made, with its parents; a set that is dropped or
// fails removes what it made, and leaves a directory that was there.
TEST_F(FolderSetTest, DirectoryTheSetMadeGoesWithIt) {
  const fs::path deep = dir_.path() / "a" / "b" / "c";
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "dropped");
    {
      files::FolderSet set;
      std::error_code why;
      ASSERT_TRUE(set.open((deep.string() + "/"), why)) << why.message();
      EXPECT_TRUE(fs::is_directory(deep));
      ASSERT_TRUE(set.add("frame-1", kNew1, why));
      if (commit) {
        ASSERT_TRUE(set.commit(why)) << why.message();
      }
    }
    if (commit) {
      EXPECT_EQ(names_in(deep), std::vector<std::string>{"frame-1"});
      EXPECT_EQ(contents(deep / "frame-1"), kNew1);
    } else {
      EXPECT_TRUE(names_in(dir_.path()).empty());
    }
  }
  // "a" is there now: a set in a new "a/d" that fails removes "a/d" alone.
  files::FolderSet set;
  std::error_code why;
  ASSERT_TRUE(set.open((dir_.path() / "a" / "d").string(), why)) << why.message();
  set.abandon();
  EXPECT_EQ(names_in(dir_.path() / "a"), std::vector<std::string>{"b"});
}

// Whatever stands in the way of one name, the commit fails before anything moves and
// names it; the directory is as it was.
TEST_F(FolderSetTest, EntryInTheWayFailsTheWholeSet) {
  enum class Obstacle { directory, symlink, hard_link, read_only };
  const struct {
    const char* name;
    Obstacle obstacle;
    std::errc reason;
  } cases[] = {{"directory", Obstacle::directory, std::errc::is_a_directory},
               {"symbolic link", Obstacle::symlink, std::errc::file_exists},
               {"hard-linked file", Obstacle::hard_link, std::errc::file_exists},
               {"file the user may not write", Obstacle::read_only, std::errc::permission_denied}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_.path() / "frames");
    fs::remove_all(dir_.path() / "elsewhere");
    const fs::path frames = earlier_run();
    switch (c.obstacle) {
      case Obstacle::directory:
        fs::create_directory(frames / "frame-3");
        break;
      case Obstacle::symlink:
        fs::create_symlink("notes.txt", frames / "frame-3");
        break;
      case Obstacle::hard_link:
        fs::create_hard_link(frames / "notes.txt", frames / "frame-3");
        break;
      case Obstacle::read_only:
        put_file(frames / "frame-3", kOld2, 0444);
        EXPECT_EQ(::chown((frames / "frame-3").c_str(), ordinary_user().uid, ordinary_user().gid), 0);
        break;
    }
    const auto before = state_of(frames);
    // As the ordinary user, whom permissions bind.
    const ChildEnd end = in_child(
        [&]() -> std::string {
          files::FolderSet set;
          std::error_code why;
          if (!set.open(frames.string(), why)) return "open failed: " + why.message();
          for (const auto& [name, bytes] : {std::pair{"frame-1", kNew1}, {"frame-2", kNew2}, {"frame-3", kNew3}}) {
            if (!set.add(name, bytes, why)) return "add failed: " + why.message();
          }
          if (set.commit(why)) return "the commit succeeded";
          std::string report;
          if (why != c.reason) report += "the reason given was " + why.message() + ";";
          if (set.failed_name() != "frame-3") report += " the failure named '" + set.failed_name() + "';";
          return report;
        },
        ChildOptions().as_user());
    EXPECT_TRUE(end.ok()) << end.describe();
    EXPECT_EQ(state_of(frames), before);
  }
}

// A file of the set that cannot be written (here past the file-size limit) leaves
// the earlier run's frames as they were once the set is dropped: the run that fails
// half way deletes nothing.
TEST_F(FolderSetTest, FailureWhileAddingLeavesTheEarlierRun) {
  const fs::path frames = earlier_run();
  const auto before = state_of(frames);
  const ChildEnd end = in_child(
      [&]() -> std::string {
        files::prepare_process();
        files::FolderSet set;
        std::error_code why;
        if (!set.open(frames.string(), why)) return "open failed: " + why.message();
        if (!set.add("frame-1", kNew1, why)) return "the small frame failed: " + why.message();
        if (set.add("frame-2", some_bytes(20000, 5), why)) return "the large frame was written";
        if (why != std::errc::file_too_large) return "the reason given was " + why.message();
        if (set.failed_name() != "frame-2") return "the failure named '" + set.failed_name() + "'";
        return {};
      },
      ChildOptions().file_size(10000));
  EXPECT_TRUE(end.ok()) << end.describe();
  EXPECT_EQ(state_of(frames), before);
}

// A move that fails part way through the commit (the staged file of the second name
// has gone) puts back the files already moved: the old first frame is there again,
// the same file, and nothing of the new set is left.
TEST_F(FolderSetTest, MoveFailingPartWayIsUndone) {
  const fs::path frames = earlier_run();
  fs::remove(frames / "frame-2");
  const auto before = state_of(frames);
  files::FolderSet set;
  std::error_code why;
  ASSERT_TRUE(set.open(frames.string(), why));
  ASSERT_TRUE(set.add("frame-0", kNew3, why));  // a new name
  ASSERT_TRUE(set.add("frame-1", kNew1, why));  // replaces a file
  ASSERT_TRUE(set.add("frame-2", kNew2, why));
  fs::path hidden;
  for (const std::string& name : names_in(frames)) {
    if (name.starts_with(".tmp-")) hidden = frames / name;
  }
  ASSERT_FALSE(hidden.empty()) << "no hidden folder";
  ASSERT_EQ(::chmod(hidden.c_str(), 0700), 0);
  fs::path staged_second;
  for (const auto& e : fs::recursive_directory_iterator(hidden)) {
    if (e.path().filename() == "frame-2") staged_second = e.path();
  }
  ASSERT_FALSE(staged_second.empty());
  fs::remove(staged_second);
  EXPECT_FALSE(set.commit(why));
  EXPECT_EQ(why, std::errc::no_such_file_or_directory);
  EXPECT_EQ(set.failed_name(), "frame-2");
  EXPECT_EQ(state_of(frames), before);
}

TEST_F(FolderSetTest, BadNamesAndDirectories) {
  const fs::path frames = earlier_run();
  const auto before = state_of(frames);
  {
    files::FolderSet set;
    std::error_code why;
    ASSERT_TRUE(set.open(frames.string(), why));
    for (const char* name : {"", ".", "..", "a/b", "/frame-1"}) {
      EXPECT_FALSE(set.add(name, kNew1, why)) << name;
      EXPECT_EQ(why, std::errc::invalid_argument) << name;
    }
  }
  EXPECT_EQ(state_of(frames), before);
  // A file where the directory should be, and a directory that takes no new entry.
  files::FolderSet set;
  std::error_code why;
  EXPECT_FALSE(set.open((frames / "notes.txt").string(), why));
  EXPECT_EQ(why, std::errc::not_a_directory);
  EXPECT_FALSE(set.open((frames / "notes.txt" / "sub").string(), why));
  EXPECT_EQ(why, std::errc::not_a_directory);
  ASSERT_EQ(::chmod(frames.c_str(), 0555), 0);
  const ChildEnd end = in_child(
      [&]() -> std::string {
        files::FolderSet in_read_only;
        std::error_code reason;
        if (in_read_only.open(frames.string(), reason)) return "opened";
        if (reason != std::errc::permission_denied) return "the reason given was " + reason.message();
        if (in_read_only.open((frames / "new").string(), reason)) return "made a directory";
        return reason == std::errc::permission_denied ? "" : "the reason given was " + reason.message();
      },
      ChildOptions().as_user());
  EXPECT_TRUE(end.ok()) << end.describe();
  ASSERT_EQ(::chmod(frames.c_str(), 0755), 0);
  EXPECT_EQ(state_of(frames), before);
}

// Sets the modification time of `path` back by `seconds`.
void age(const fs::path& path, int seconds) {
  struct stat st = entry(path);
  const struct timespec times[2] = {{st.st_atime - seconds, 0}, {st.st_mtime - seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The hidden folders (".tmp-...") in a directory.
std::vector<std::string> stages_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const std::string& name : names_in(dir)) {
    if (name.rfind(".tmp-", 0) == 0) out.push_back(name);
  }
  return out;
}

TEST_F(FolderSetTest, AFolderLeftByAKilledProcessGoesWithTheNextSet) {
  const fs::path frames = dir_.path() / "frames";
  fs::create_directory(frames);
  // A process killed in the middle of its set leaves its hidden folder.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    files::FolderSet set;
    std::error_code why;
    if (set.open(frames.string(), why) && set.add("frame-1", kNew1, why)) ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::vector<std::string> left = stages_in(frames);
  ASSERT_EQ(left.size(), 1u);
  // While young it stays: it may be one another set is making.
  std::error_code why;
  {
    files::FolderSet early;
    ASSERT_TRUE(early.open(frames.string(), why)) << why.message();
  }
  EXPECT_EQ(stages_in(frames), left);

  // A live set's folder, as old, and one that holds files a commit replaced, stay;
  // so does a folder of another name or mode.
  files::FolderSet live;
  ASSERT_TRUE(live.open(frames.string(), why)) << why.message();
  ASSERT_TRUE(live.add("frame-9", kNew3, why));
  std::vector<std::string> live_stage;
  for (const std::string& name : stages_in(frames)) {
    if (name != left[0]) live_stage.push_back(name);
  }
  ASSERT_EQ(live_stage.size(), 1u);
  fs::create_directories(frames / ".tmp-0123456789" / "old");
  put_file(frames / ".tmp-0123456789" / "old" / "frame-1", kOld1, 0644);
  fs::create_directories(frames / ".tmp-abcdefghij" / "new");
  fs::permissions(frames / ".tmp-abcdefghij", fs::perms::owner_all | fs::perms::group_read);
  for (const std::string& name : {left[0], live_stage[0], std::string(".tmp-0123456789"), std::string(".tmp-abcdefghij")}) {
    ::chmod((frames / name).c_str(), name == ".tmp-abcdefghij" ? 0740 : 0700);
    age(frames / name, 3600);
  }

  // The next set removes the killed process's folder, and only that.
  files::FolderSet next;
  ASSERT_TRUE(next.open(frames.string(), why)) << why.message();
  ASSERT_TRUE(next.add("frame-2", kNew2, why));
  ASSERT_TRUE(next.commit(why)) << why.message();
  std::vector<std::string> expected = {".tmp-0123456789", ".tmp-abcdefghij", live_stage[0]};
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> now = stages_in(frames);
  std::sort(now.begin(), now.end());
  EXPECT_EQ(now, expected);
  EXPECT_EQ(contents(frames / "frame-2"), kNew2);
  EXPECT_EQ(contents(frames / ".tmp-0123456789" / "old" / "frame-1"), kOld1);
  ASSERT_TRUE(live.commit(why)) << why.message();
  EXPECT_EQ(contents(frames / "frame-9"), kNew3);
}

}  // namespace
