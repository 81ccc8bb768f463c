#include "platform/other_openers.h"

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

// Whether one of the descriptors listed in `fdDir` is on `rdev`.
bool holds(const std::string& fdDir, dev_t rdev) {
  DIR* fds = ::opendir(fdDir.c_str());
  if (fds == nullptr) return false;  // gone meanwhile, or not ours to see
  bool found = false;
  while (!found) {
    const dirent* d = ::readdir(fds);
    if (d == nullptr) break;
    if (d->d_name[0] == '.') continue;
    struct stat st {};
    // The entries are links to what each descriptor has open; stat follows them.
    found = ::fstatat(::dirfd(fds), d->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) &&
            st.st_rdev == rdev;
  }
  ::closedir(fds);
  return found;
}

}  // namespace

bool openedElsewhere(dev_t rdev, const std::string& procDir) {
  DIR* procs = ::opendir(procDir.c_str());
  if (procs == nullptr) return false;
  const std::string self = std::to_string(::getpid());
  bool found = false;
  while (!found) {
    const dirent* d = ::readdir(procs);
    if (d == nullptr) break;
    if (!isPid(d->d_name) || self == d->d_name) continue;
    found = holds(procDir + "/" + d->d_name + "/fd", rdev);
  }
  ::closedir(procs);
  return found;
}

}  // namespace talmir::platform
