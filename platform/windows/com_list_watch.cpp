#include "platform/windows/com_list_watch.h"

#include "platform/windows/serial_comm.h"

namespace talmir::platform {

ComListWatch::ComListWatch() : seen_(systemComPorts()) {}

bool ComListWatch::drain() {
  std::vector<std::string> now = systemComPorts();
  if (now == seen_) return false;
  seen_ = std::move(now);
  return true;
}

// A mapped name's device is a COM port too (or a path of one): the same list
// tells when it comes and goes.
std::unique_ptr<DeviceWatch> watchPortDevices(const PortMap&) { return std::make_unique<ComListWatch>(); }

}  // namespace talmir::platform
