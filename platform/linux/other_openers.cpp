#include "platform/linux/other_openers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/text_file.h"

namespace talmir::platform {
namespace {

bool isPid(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

// Calls `seen` with each character device that a descriptor listed in
// `fdDir` has open, and the process's pid, until it returns true; true then.
template <typename Seen>
bool eachDevice(const std::string& fdDir, pid_t pid, Seen& seen) {
  DIR* fds = ::opendir(fdDir.c_str());
  if (fds == nullptr) return false;  // gone meanwhile, or not ours to see
  bool found = false;
  while (!found) {
    const dirent* d = ::readdir(fds);
    if (d == nullptr) break;
    if (d->d_name[0] == '.') continue;
    struct stat st {};
    // The entries are links to what each descriptor has open; stat follows them.
    found = ::fstatat(::dirfd(fds), d->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) && seen(st.st_rdev, pid);
  }
  ::closedir(fds);
  return found;
}

// Calls `seen` with each character device other processes have open, until
// it returns true; true then.
template <typename Seen>
bool eachDeviceElsewhere(const std::string& procDir, Seen seen) {
  DIR* procs = ::opendir(procDir.c_str());
  if (procs == nullptr) return false;
  const std::string self = std::to_string(::getpid());
  bool found = false;
  while (!found) {
    const dirent* d = ::readdir(procs);
    if (d == nullptr) break;
    if (!isPid(d->d_name) || self == d->d_name) continue;
    found = eachDevice(procDir + "/" + d->d_name + "/fd", static_cast<pid_t>(std::strtol(d->d_name, nullptr, 10)), seen);
  }
  ::closedir(procs);
  return found;
}

}  // namespace

bool openedElsewhere(dev_t rdev, const std::string& procDir) { return openerOf(rdev, procDir) != 0; }

pid_t openerOf(dev_t rdev, const std::string& procDir) {
  pid_t opener = 0;
  eachDeviceElsewhere(procDir, [rdev, &opener](dev_t open, pid_t pid) {
    if (open == rdev) opener = pid;
    return open == rdev;
  });
  return opener;
}

std::map<dev_t, pid_t> devicesOpenedElsewhere(const std::string& procDir) {
  std::map<dev_t, pid_t> devices;
  eachDeviceElsewhere(procDir, [&devices](dev_t open, pid_t pid) {
    devices.emplace(open, pid);
    return false;
  });
  return devices;
}

std::string processName(pid_t pid, const std::string& procDir) {
  return std::string(firstLineOf(readTextFile(procDir + "/" + std::to_string(pid) + "/comm")));
}

pid_t flockHolder(dev_t dev, ino_t ino, const std::string& procLocks) {
  // "1: FLOCK  ADVISORY  WRITE 1234 00:05:6 0 EOF": the file as major:minor
  // of its file system, in hex, and its inode. A lock waiting for another
  // ("1: -> FLOCK ...") holds nothing.
  const std::string locks = readTextFile(procLocks);
  for (std::string_view line : linesOf(locks)) {
    const std::vector<std::string_view> fields = wordsOf(line);
    if (fields.size() < 6 || fields[1] != "FLOCK") continue;
    long pid = 0;
    const std::string_view pidText = fields[4];
    if (std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid).ec != std::errc{}) continue;
    const std::string file(fields[5]);
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3) continue;
    if (makedev(major, minor) == dev && inode == ino) return static_cast<pid_t>(pid);
  }
  return 0;
}

}  // namespace talmir::platform
