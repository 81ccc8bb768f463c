#include "platform/linux/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace talmir::platform {
namespace {

enum class Owner { Nobody, Us, Other, Gone };

// The pid a lock file names: decimal digits with blanks around them, or a
// 4-byte binary int; 0 when it names none.
pid_t pidIn(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n");
  const auto last = text.find_last_not_of(" \t\n");
  if (first != std::string_view::npos) {
    const std::string_view digits = text.substr(first, last - first + 1);
    if (digits.size() <= 10 && std::all_of(digits.begin(), digits.end(),
                                           [](char c) { return c >= '0' && c <= '9'; })) {
      std::int64_t n = 0;
      for (char c : digits) n = n * 10 + (c - '0');
      return n <= INT32_MAX ? static_cast<pid_t>(n) : 0;
    }
  }
  if (text.size() == sizeof(std::int32_t)) {
    std::int32_t n = 0;
    std::memcpy(&n, text.data(), sizeof n);
    return n;
  }
  return 0;
}

Owner ownerOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    // A file we may not read still says the device is taken; a directory
    // we cannot look into holds no lock we could honour.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? Owner::Other : Owner::Nobody;
  }
  char buf[64];
  ssize_t n = -1;
  do {
    n = ::read(fd, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  // An empty file is a lock whose owner has not written its pid yet.
  if (n <= 0) return Owner::Other;
  const pid_t pid = pidIn(std::string_view(buf, static_cast<std::size_t>(n)));
  // Never kill() a pid <= 0: those name process groups.
  if (pid <= 0) return Owner::Gone;
  if (pid == ::getpid()) return Owner::Us;
  return ::kill(pid, 0) == 0 || errno == EPERM ? Owner::Other : Owner::Gone;
}

// Creates the file holding our pid; 0, EEXIST when someone was first, or
// another errno when the directory takes no file.
int create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errno;
  char text[16];
  const int len = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  ssize_t n = -1;
  do {
    n = ::write(fd, text, static_cast<std::size_t>(len));
  } while (n < 0 && errno == EINTR);
  const int err = n == len ? 0 : (n < 0 ? errno : EIO);
  if (::close(fd) != 0 || err != 0) {
    ::unlink(path.c_str());
    return err != 0 ? err : EIO;
  }
  return 0;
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

int UucpLock::acquire(const std::string& dir, const std::string& device) {
  release();
  const std::string path = dir + "/" + lockFileName(device);
  // Another program may take or drop the lock between our steps; a few
  // rounds settle that.
  for (int round = 0; round < 3; ++round) {
    switch (ownerOf(path)) {
      case Owner::Other: return EBUSY;
      case Owner::Us: return 0;
      case Owner::Gone:
        // Where it cannot go, a stale lock is ignored like a missing one.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return 0;
        break;
      case Owner::Nobody: break;
    }
    const int err = create(path);
    if (err == 0) {
      path_ = path;
      return 0;
    }
    if (err != EEXIST) return 0;
  }
  return EBUSY;
}

void UucpLock::release() {
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace talmir::platform
