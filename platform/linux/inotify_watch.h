#pragma once
// The device watch of Linux: an inotify watch on the folders that hold the
// port devices, readable beside a program's other events. No udev needed:
// the kernel's devtmpfs and devpts report their nodes as any folder does.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/device_watch.h"
#include "platform/port_map.h"

namespace talmir::platform {

// Entries of one folder whose coming, going or change of mode matters.
struct WatchedNames {
  std::string folder;
  std::string name;     // the entry's name, or how its name starts
  bool prefix = false;  // every entry whose name starts with `name`

  friend bool operator==(const WatchedNames&, const WatchedNames&) = default;
};

// What tells that a port came or went. A map of TALMIR_PORTS: each mapped
// path and, for a link, the device it leads to now (a pseudo-terminal's node
// goes when its far end closes, while the link stays). The system's
// devices: the terminal devices in `devDir` and the links in
// `devDir`/serial/by-id.
std::vector<WatchedNames> portDeviceNames(const PortMap& map, const std::string& devDir = "/dev");

class InotifyWatch final : public DeviceWatch {
 public:
  using Names = std::function<std::vector<WatchedNames>()>;
  // Watches the folders of `names`. A folder that does not exist yet is
  // watched from the moment it appears (/dev/serial/by-id comes with the
  // first USB adapter): its nearest existing parent is watched for it, and
  // its coming is a change.
  explicit InotifyWatch(const std::vector<WatchedNames>& names);
  // The same for what `names` gives now, and gives again after each change
  // drain reports: a mapped link retargeted into another folder is followed
  // there.
  explicit InotifyWatch(Names names);
  ~InotifyWatch() override;
  InotifyWatch(const InotifyWatch&) = delete;
  InotifyWatch& operator=(const InotifyWatch&) = delete;

  // Readable while events wait; -1 when the system gave no watch: then
  // nothing is ever reported.
  int fd() const override { return fd_; }
  // Reads the events that wait, without blocking. True when one of them is
  // about a watched name, or when a watched folder itself went (its entries
  // with it) or the system dropped events for want of room.
  bool drain() override;

 private:
  bool matters(int watch, const char* name) const;
  // Adds the watches for `names`, and for the parents of folders not there.
  void watchAll(const std::vector<WatchedNames>& names);

  int fd_ = -1;
  std::map<int, std::vector<WatchedNames>> byWatch_;
  Names names_;
};

}  // namespace talmir::platform
