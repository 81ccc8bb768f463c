#pragma once
// Ports that come and go, as the system reports them: the window looks at its
// ports again only when something changed. One implementation per system:
// an inotify watch on the device folders on Linux (linux/inotify_watch.h),
// the list of COM ports the serial drivers publish on Windows
// (windows/com_list_watch.h).

#include <chrono>
#include <memory>

#include "platform/port_map.h"

namespace talmir::platform {

class DeviceWatch {
 public:
  virtual ~DeviceWatch() = default;

  // A descriptor an event loop can wait on, readable while a change waits to
  // be drained; -1 where the system gives none: then the owner calls drain
  // every kPollInterval.
  virtual int fd() const = 0;
  // Takes in what waits, without blocking. True when a port may have come,
  // gone or changed since the last call.
  virtual bool drain() = 0;

  // Short enough that a plugged adapter is in the list before the user
  // opens it; each look costs a few microseconds.
  static constexpr std::chrono::milliseconds kPollInterval{500};
};

// A watch on the devices of the ports `map` names (a map of TALMIR_PORTS or
// the system's ports), from now on. Never null: where the system gives no
// watch, one that reports nothing.
std::unique_ptr<DeviceWatch> watchPortDevices(const PortMap& map);

}  // namespace talmir::platform
