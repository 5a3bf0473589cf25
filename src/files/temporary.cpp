// Temporary files: unnamed (O_TMPFILE) while they are written where the system has
// them, short random names otherwise, and the table of names the signal handlers
// remove.
#include "files/temporary.h"

#include "files/testing.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#if __has_include(<sys/random.h>)
#include <sys/random.h>
#endif

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace files::detail {

namespace {

// ".tmp-" and ten random letters or digits: fits beside a name of any length.
constexpr char kPrefix[] = ".tmp-";
constexpr std::size_t kRandomLetters = 10;
// sizeof counts the closing zero of the literal, hence the - 1: 5 prefix characters and 10 random
// ones give 15. Slot::name has one more place for the zero.
constexpr std::size_t kNameLength = sizeof kPrefix - 1 + kRandomLetters;
// Bounds the loops of create_named() and give_name(). A name that is taken costs one try; when all
// are used up the call fails with EEXIST.
constexpr int kNameTries = 64;

std::atomic<bool> unnamed_allowed{true};

// --- The names the handlers remove. A slot is claimed, filled, then published by
// storing its directory; the handler reads only published slots.

struct Slot {
  // Ownership between threads: whoever turns this from false to true may write the name. It says
  // nothing to the handler, which goes by dirfd alone, -1 meaning not published.
  std::atomic<bool> claimed{false};
  std::atomic<int> dirfd{-1};
  char name[kNameLength + 1] = {};
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handlers read the table");

constexpr std::size_t kSlots = 32;
std::array<Slot, kSlots> slots;

// Claims the first free slot and returns its index, or -1 when the table is full. The name must
// have at most kNameLength characters, since it is copied with its zero and without a check;
// random_name() keeps to that.
int register_name(int dirfd, const std::string& name) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!slots[i].claimed.compare_exchange_strong(expected, true)) continue;
    std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
    // The release store comes after the copy, so a handler that loads this descriptor with acquire
    // also sees the whole name.
    slots[i].dirfd.store(dirfd, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;  // more saves at once than slots: this one goes unregistered
}

// Takes the slot back from the handler first and frees it second. The other way round, another
// thread could claim and publish the slot in between, and its descriptor would then be overwritten
// with -1. A negative slot, from a full table or an unnamed file, is ignored.
void unregister_name(int slot) {
  if (slot < 0) return;
  slots[static_cast<std::size_t>(slot)].dirfd.store(-1, std::memory_order_release);
  slots[static_cast<std::size_t>(slot)].claimed.store(false, std::memory_order_release);
}

// --- Random names.

std::uint64_t mix(std::uint64_t x) {
  // Each step, an addition, an xor with a right shift or a product with an odd number, can be
  // undone modulo 2^64, so different inputs always give different words.
  x += 0x9e3779b97f4a7c15u;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

std::uint64_t random_word() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t word = 0;
#if __has_include(<sys/random.h>)
  // GRND_NONBLOCK makes the call fail rather than wait while the system's random pool is not
  // ready; then the clock and process id below serve instead.
  if (::getrandom(&word, sizeof word, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof word)) return word;
#endif
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  word = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
         (static_cast<std::uint64_t>(::getpid()) << 20);
  // The counter sets apart calls that read the same clock value, in one thread or several.
  return mix(word + counter.fetch_add(1) * 0x632be59bd9b4e019u);
}

std::string random_name() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = kPrefix;
  std::uint64_t word = random_word();
  for (std::size_t i = 0; i < kRandomLetters; ++i) {
    // Takes the word apart as digits in base 36, lowest first. 36^10 is below 2^64, so one word is
    // enough for ten letters. A word of 73 gives 'b' (73 % 36 = 1), then 'c' (73 / 36 = 2), then
    // 'a' eight times.
    name += kLetters[word % (sizeof kLetters - 1)];
    word /= sizeof kLetters - 1;
  }
  return name;
}

// Errors of an O_TMPFILE open that mean "not here", not "not allowed".
bool unnamed_unsupported(int error) {
  // EISDIR is here because a kernel that does not know O_TMPFILE sees only an attempt to open a
  // directory for writing.
  return error == EOPNOTSUPP || error == ENOTSUP || error == EISDIR || error == EINVAL;
}

// Errors of a link that mean the file system has no hard links or no such link.
bool link_unsupported(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL || error == ENOSYS;
}

std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

std::string random_temporary_name() { return random_name(); }

// Keeps the thread's earlier mask for the destructor to put back, so signals the caller had
// already blocked stay blocked and scopes may nest.
FatalSignalsHeld::FatalSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : kFatalSignals) sigaddset(&held, signal);
  pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

FatalSignalsHeld::~FatalSignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

// Uses just atomic loads and unlinkat, which a handler may call; no lock is taken and no memory
// allocated. Slots stay published, as the process is about to end.
void remove_registered_temporaries() {
  for (Slot& slot : slots) {
    const int dirfd = slot.dirfd.load(std::memory_order_acquire);
    if (dirfd >= 0) ::unlinkat(dirfd, slot.name, 0);
  }
}

// Tries an unnamed file first and falls back to a named one. The descriptor `dirfd` is kept as a
// number for later links, renames and unlinks, not duplicated.
bool Temporary::create(int dirfd, mode_t mode, std::error_code& why) {
  discard();
  dirfd_ = dirfd;
#ifdef O_TMPFILE
  if (unnamed_allowed.load()) {
    Fd fd(::openat(dirfd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    // Other errors, such as a directory without write permission, would stop a named file too, so
    // they end the call here.
    if (!fd && !unnamed_unsupported(errno)) {
      why = last_error();
      return false;
    }
    // Naming it later goes through /proc; without /proc a named file is used.
    struct stat st {};
    if (fd && ::fstatat(AT_FDCWD, proc_path(fd.get()).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      fd_ = std::move(fd);
      unnamed_ = true;
      return true;
    }
  }
#endif
  return create_named(mode, why);
}

bool Temporary::create_named(mode_t mode, std::error_code& why) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string name = random_name();
    // Held from before the file appears until its name is registered; a signal in between would
    // leave a file the handler does not know. The scope ends with each try, so a waiting signal
    // gets through between tries.
    FatalSignalsHeld held;
    Fd fd(::openat(dirfd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd) {
      if (errno == EEXIST) continue;
      why = last_error();
      return false;
    }
    fd_ = std::move(fd);
    name_ = name;
    slot_ = register_name(dirfd_, name_);
    return true;
  }
  why = errno_code(EEXIST);
  return false;
}

// Gives the open file a name through its /proc entry, following that link to the file itself.
// linkat never replaces an entry, so a taken name fails with EEXIST. On failure the callers read
// errno, which is why the first error is put back after the second attempt.
bool Temporary::link_unnamed(const std::string& name) {
  if (::linkat(AT_FDCWD, proc_path(fd_.get()).c_str(), dirfd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
#ifdef AT_EMPTY_PATH
  if (errno == ENOENT) {
    const int saved = errno;
    if (::linkat(fd_.get(), "", dirfd_, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    errno = saved;
  }
#endif
  return false;
}

// Needed by rename_over(), because a link cannot replace an existing target but a rename can, and
// a rename needs a source name. The caller holds the fatal signals, which keeps link and
// registration together.
bool Temporary::give_name(std::error_code& why) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string name = random_name();
    if (!link_unnamed(name)) {
      if (errno == EEXIST) continue;
      why = last_error();
      return false;
    }
    name_ = name;
    slot_ = register_name(dirfd_, name_);
    return true;
  }
  why = errno_code(EEXIST);
  return false;
}

// Leaves the directory alone: it is for a name that a rename has moved away or an unlink has
// removed. With name_ empty, discard() unlinks nothing.
void Temporary::forget_name() {
  unregister_name(slot_);
  slot_ = -1;
  name_.clear();
}

// An unnamed file must stay open, since its descriptor is the only way to link it later. A named
// one can still be renamed or linked after the close.
bool Temporary::finish(std::error_code& why) {
  if (unnamed_ || fd_.close()) return true;
  why = last_error();
  return false;
}

bool Temporary::rename_over(const std::string& target, std::error_code& why) {
  bool renamed = false;
  {
    FatalSignalsHeld held;
    if (unnamed_ && !give_name(why)) {
      discard();
      return false;
    }
    renamed = ::renameat(dirfd_, name_.c_str(), dirfd_, target.c_str()) == 0;
    // Once renamed, the random name no longer belongs to this object and is dropped before signals
    // are let in. After a failure the name stays, so that discard() below removes the file.
    if (renamed) {
      forget_name();
    } else {
      why = last_error();
    }
  }
  discard();
  return renamed;
}

// Relies on a link that fails when the target exists, so there is no gap between looking and
// creating. A named file then has two names for a moment, and discard() removes the random one
// while the target keeps the data.
Temporary::Link Temporary::link_as_new(const std::string& target, std::error_code& why) {
  Link result = Link::failed;
  {
    FatalSignalsHeld held;
    bool linked = false;
    if (unnamed_) {
      linked = link_unnamed(target);
    } else {
      linked = ::linkat(dirfd_, name_.c_str(), dirfd_, target.c_str(), 0) == 0;
#ifdef RENAME_NOREPLACE
      if (!linked && link_unsupported(errno)) {
        linked = ::renameat2(dirfd_, name_.c_str(), dirfd_, target.c_str(), RENAME_NOREPLACE) == 0;
        // Unlike a link, this rename has used up the random name.
        if (linked) forget_name();
      }
#endif
    }
    if (linked) {
      result = Link::linked;
    } else if (errno == EEXIST) {
      result = Link::exists;
    } else {
      why = last_error();
      // Returns past the discard() below, so the temporary keeps its file and name for a
      // rename_over().
      if (link_unsupported(errno)) return Link::unsupported;
    }
  }
  discard();
  return result;
}

// The directory descriptor must still be open when there is a name to remove. Unlink and
// unregistering share one hold, so a signal finds the name either in both places or in neither.
void Temporary::discard() {
  if (!name_.empty()) {
    FatalSignalsHeld held;
    ::unlinkat(dirfd_, name_.c_str(), 0);
    forget_name();
  }
  fd_.reset();
  unnamed_ = false;
}

void Temporary::adopt(Temporary& other) {
  discard();
  dirfd_ = std::exchange(other.dirfd_, -1);
  fd_ = std::move(other.fd_);
  unnamed_ = std::exchange(other.unnamed_, false);
  // The slot moves along with the name, so the registration stays valid without a gap. A
  // moved-from string may hold anything, hence the clear(): otherwise the destructor of `other`
  // could unlink the adopted file.
  name_ = std::move(other.name_);
  other.name_.clear();
  slot_ = std::exchange(other.slot_, -1);
}

}  // namespace files::detail

namespace files::testing {

void allow_unnamed_temporaries(bool allowed) { detail::unnamed_allowed.store(allowed); }

}  // namespace files::testing
