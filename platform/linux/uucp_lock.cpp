#include "platform/linux/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace talmir::platform {
namespace {

enum class Owner { Nobody, Us, Other, Unreadable, Gone, Replaced };

struct Found {
  Owner owner = Owner::Nobody;
  pid_t pid = 0;
  dev_t dev = 0;  // the file read, for the check that the one removed is the same
  ino_t ino = 0;
};

// The number a lock file starts with, blanks before it skipped and whatever
// follows it ignored; none when it starts with no number. Numbers beyond
// any pid come back as -1: they name no process.
std::optional<std::int64_t> leadingNumber(std::string_view text) {
  std::size_t at = text.find_first_not_of(" \t\n");
  if (at == std::string_view::npos) return std::nullopt;
  const bool negative = text[at] == '-' || text[at] == '+' ? text[at++] == '-' : false;
  std::int64_t n = 0;
  std::size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
    if (n <= INT32_MAX) n = n * 10 + (text[at] - '0');
  }
  if (digits == 0) return std::nullopt;
  if (negative || n > INT32_MAX) return -1;
  return n;
}

// The pid a lock file names; none when it names none we could read.
std::optional<std::int64_t> pidIn(std::string_view text) {
  // A text lock never holds a NUL; a binary pid always does, in its top
  // byte, as no system hands out pids of 2^24 and more.
  if (text.size() == sizeof(std::int32_t) && text.find('\0') != std::string_view::npos) {
    std::int32_t n = 0;
    std::memcpy(&n, text.data(), sizeof n);
    return n;
  }
  return leadingNumber(text);
}

Found examine(const std::string& path) {
  struct stat seen {};
  if (::lstat(path.c_str(), &seen) != 0) {
    // Nothing there, or a lock folder we cannot look into: no lock we could honour.
    return {};
  }
  // A FIFO would block the read, a device would be opened, a link may lead
  // anywhere: none of them is read.
  if (!S_ISREG(seen.st_mode) || seen.st_size == 0) return {Owner::Unreadable};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {errno == ENOENT ? Owner::Replaced : Owner::Unreadable};
  struct stat st {};
  char buf[128];
  ssize_t n = -1;
  // What was opened is what lstat saw, not something put there meanwhile.
  const bool same =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == seen.st_dev && st.st_ino == seen.st_ino;
  if (same) {
    do {
      n = ::read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
  }
  ::close(fd);
  // Another program replaced its lock between our two looks: look again.
  if (!same) return {Owner::Replaced};
  if (n <= 0) return {Owner::Unreadable};
  const auto pid = pidIn(std::string_view(buf, static_cast<std::size_t>(n)));
  if (!pid) return {Owner::Unreadable};
  Found found{Owner::Gone, static_cast<pid_t>(*pid), st.st_dev, st.st_ino};
  // Never kill() a pid <= 0: those name process groups.
  if (*pid <= 0) return found;
  if (found.pid == ::getpid()) {
    found.owner = Owner::Us;
  } else if (::kill(found.pid, 0) == 0 || errno == EPERM) {
    found.owner = Owner::Other;
  }
  return found;
}

PortRefusal refusalFor(const Found& found, const std::string& path) {
  switch (found.owner) {
    case Owner::Other: return {EBUSY, Holder::LockFile, found.pid, {}, path};
    case Owner::Unreadable: return {EBUSY, Holder::UnreadableLock, 0, {}, path};
    default: return {};
  }
}

// A file in `dir` holding our pid as a lock file has it, under a name no
// other program takes for a lock; its path, or empty when `dir` takes no file.
std::string writeTemporary(const std::string& dir) {
  std::string path = dir + "/.talmir-lock-XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return {};
  char text[16];
  const int len = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  ssize_t n = -1;
  do {
    n = ::write(fd, text, static_cast<std::size_t>(len));
  } while (n < 0 && errno == EINTR);
  // Others read the pid to tell whether the lock is stale.
  const bool ok = n == len && ::fchmod(fd, 0644) == 0;
  if (::close(fd) != 0 || !ok) {
    ::unlink(path.c_str());
    return {};
  }
  return path;
}

// Removes `path` if it is still the file `found` read; false when another
// program put a new one there meanwhile, or we may not remove it. The file
// is first moved aside in one step, so that what is checked is what goes:
// a check of the path followed by its removal would remove a lock another
// program made in between.
bool removeStale(const std::string& path, const std::string& aside, const Found& found, bool& mayNot) {
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    if (errno == ENOENT) return true;  // gone already
    mayNot = true;
    return false;
  }
  struct stat moved {};
  const bool stale = ::lstat(aside.c_str(), &moved) == 0 && moved.st_dev == found.dev && moved.st_ino == found.ino;
  if (!stale) {
    // A fresh lock: back where it was, unless yet another came meanwhile.
    [[maybe_unused]] const int back = ::link(aside.c_str(), path.c_str());
  }
  ::unlink(aside.c_str());
  return stale;
}

}  // namespace

std::string lockFileName(const std::string& device) {
  std::string_view rest = device;
  if (rest.starts_with("/dev/")) rest.remove_prefix(5);
  while (rest.starts_with('/')) rest.remove_prefix(1);
  std::string name = "LCK.." + std::string(rest);
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

PortRefusal lockHolder(const std::string& dir, const std::string& device) {
  const std::string path = dir + "/" + lockFileName(device);
  return refusalFor(examine(path), path);
}

PortRefusal UucpLock::acquire(const std::string& dir, const std::string& device) {
  release();
  const std::string path = dir + "/" + lockFileName(device);
  // Made before the first look, while the stale file still holds its
  // inode: ours can never be taken for it.
  std::string temporary = writeTemporary(dir);
  const auto done = [&temporary](PortRefusal result) {
    if (!temporary.empty()) ::unlink(temporary.c_str());
    return result;
  };
  // Another program may take or drop the lock between our steps; a few
  // rounds settle that.
  for (int round = 0; round < 5; ++round) {
    const Found found = examine(path);
    switch (found.owner) {
      case Owner::Other:
      case Owner::Unreadable: return done(refusalFor(found, path));
      case Owner::Us: return done({});
      case Owner::Gone: {
        if (temporary.empty()) return done({});  // no lock of ours could take its place
        bool mayNot = false;
        if (removeStale(path, temporary + ".stale", found, mayNot)) break;
        // Another user's stale lock in a sticky folder: on without ours.
        if (mayNot) return done({});
        continue;  // a new lock came in its place: look at that one
      }
      case Owner::Replaced: continue;
      case Owner::Nobody: break;
    }
    if (temporary.empty()) return done({});
    // link() makes the lock whole or not at all, and fails where another
    // program's lock appeared meanwhile.
    if (::link(temporary.c_str(), path.c_str()) == 0) {
      path_ = path;
      return done({});
    }
    if (errno != EEXIST) return done({});
  }
  // Every look found a lock that was gone by the next step: others are at it.
  return done(refusalOf(EBUSY));
}

void UucpLock::release() {
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace talmir::platform
