#include "platform/linux/inotify_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace talmir::platform {
namespace {

// An entry made, removed, renamed in or out, or given another mode or owner
// (a device the user may now open); the folder itself removed or moved.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

WatchedNames entryOf(const fs::path& path) {
  const fs::path folder = path.parent_path();
  return {folder.empty() ? std::string(".") : folder.string(), path.filename().string(), false};
}

}  // namespace

std::vector<WatchedNames> portDeviceNames(const PortMap& map, const std::string& devDir) {
  if (map.followsSystem()) {
    return {{devDir, "tty", true}, {devDir + "/serial/by-id", "", true}};
  }
  std::vector<WatchedNames> names;
  for (const PortEntry& entry : map.entries()) {
    const fs::path path(entry.device);
    names.push_back(entryOf(path));
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) continue;
    const fs::path target = fs::canonical(path, ec);
    if (!ec) names.push_back(entryOf(target));
  }
  return names;
}

InotifyWatch::InotifyWatch(const std::vector<WatchedNames>& names)
    : InotifyWatch(Names([names] { return names; })) {}

InotifyWatch::InotifyWatch(Names names) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), names_(std::move(names)) {
  if (fd_ >= 0) watchAll(names_());
}

void InotifyWatch::watchAll(const std::vector<WatchedNames>& names) {
  byWatch_.clear();
  for (WatchedNames watched : names) {
    // A folder not there yet: its nearest parent that is, for the entry
    // on the way to it.
    fs::path folder(watched.folder);
    std::error_code ec;
    while (!fs::is_directory(folder, ec) && folder.has_relative_path() && folder.has_parent_path()) {
      watched = {folder.parent_path().string(), folder.filename().string(), false};
      folder = folder.parent_path();
    }
    // The same folder twice gives the same watch.
    const int watch = ::inotify_add_watch(fd_, watched.folder.c_str(), kEvents);
    if (watch >= 0) byWatch_[watch].push_back(watched);
  }
}

InotifyWatch::~InotifyWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool InotifyWatch::matters(int watch, const char* name) const {
  const auto it = byWatch_.find(watch);
  if (it == byWatch_.end()) return false;
  for (const WatchedNames& watched : it->second) {
    const bool match = watched.prefix ? std::strncmp(name, watched.name.c_str(), watched.name.size()) == 0
                                      : watched.name == name;
    if (match) return true;
  }
  return false;
}

bool InotifyWatch::drain() {
  if (fd_ < 0) return false;
  bool changed = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: nothing more waits
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        changed = true;
      } else if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
        // The folder is no longer watched where it was.
        changed = changed || byWatch_.count(event->wd) != 0;
        if ((event->mask & IN_IGNORED) != 0) byWatch_.erase(event->wd);
      } else if (event->len > 0 && matters(event->wd, event->name)) {
        changed = true;
      }
    }
  }
  // Folders may have come, and links may lead elsewhere now.
  if (changed) watchAll(names_());
  return changed;
}

std::unique_ptr<DeviceWatch> watchPortDevices(const PortMap& map) {
  // A mapped link is followed to where it leads after each change.
  return std::make_unique<InotifyWatch>(InotifyWatch::Names([map] { return portDeviceNames(map); }));
}

}  // namespace talmir::platform
