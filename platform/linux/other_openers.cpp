#include "platform/linux/other_openers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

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
// `fdDir` has open, until it returns true; true then.
template <typename Seen>
bool eachDevice(const std::string& fdDir, Seen& seen) {
  DIR* fds = ::opendir(fdDir.c_str());
  if (fds == nullptr) return false;  // gone meanwhile, or not ours to see
  bool found = false;
  while (!found) {
    const dirent* d = ::readdir(fds);
    if (d == nullptr) break;
    if (d->d_name[0] == '.') continue;
    struct stat st {};
    // The entries are links to what each descriptor has open; stat follows them.
    found = ::fstatat(::dirfd(fds), d->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) && seen(st.st_rdev);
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
    found = eachDevice(procDir + "/" + d->d_name + "/fd", seen);
  }
  ::closedir(procs);
  return found;
}

}  // namespace

bool openedElsewhere(dev_t rdev, const std::string& procDir) {
  return eachDeviceElsewhere(procDir, [rdev](dev_t open) { return open == rdev; });
}

std::set<dev_t> devicesOpenedElsewhere(const std::string& procDir) {
  std::set<dev_t> devices;
  eachDeviceElsewhere(procDir, [&devices](dev_t open) {
    devices.insert(open);
    return false;
  });
  return devices;
}

}  // namespace talmir::platform
