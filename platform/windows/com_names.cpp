#include "platform/windows/com_names.h"

#include <vector>

#include "platform/windows/serial_comm.h"

namespace talmir::platform {

std::string ComNames::path(const std::string& name) const {
  const std::lock_guard lock(mutex_);
  const std::string device = map_.device(name);
  return device.empty() ? device : comDevicePath(device);
}

DeviceIdentity ComNames::identity(const std::string& name) const {
  const std::string device = path(name);
  return device.empty() ? DeviceIdentity{} : identifyDeviceAt(device);
}

std::string ComNames::describe(const std::string& name) const {
  std::string device = path(name);
  if (device.empty()) return device;
  if (const DeviceIdentity identity = identifyDeviceAt(device); !identity.productName.empty())
    return device + " - " + identity.productName;
  const auto friendly = comFriendlyNames();
  const auto it = friendly.find(device.substr(4));
  if (it != friendly.end()) device += " - " + it->second;
  return device;
}

bool ComNames::listed(const std::string& path) const {
  if (!systemMap_) return true;
  for (const std::string& port : systemComPorts()) {
    if (comDevicePath(port) == path) return true;
  }
  return false;
}

void ComNames::refresh() {
  if (!systemMap_) return;
  std::vector<PortEntry> entries;
  for (const std::string& port : systemComPorts()) entries.push_back({port, port});
  const std::lock_guard lock(mutex_);
  map_ = PortMap(std::move(entries));
}

}  // namespace talmir::platform
