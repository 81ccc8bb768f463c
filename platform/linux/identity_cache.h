#pragma once
// What the devices behind the port layer's paths are, read from sysfs once
// until the next probe, which may find other devices behind the paths: a
// click that refreshes the read-out's note reads no sysfs file.

#include <map>
#include <mutex>
#include <string>

#include "platform/device_identity.h"

namespace talmir::platform {

class IdentityCache {
 public:
  // `sysfsTty`: the devices' folders in sysfs.
  explicit IdentityCache(std::string sysfsTty) : sysfsTty_(std::move(sysfsTty)) {}

  // What the device at `device` (links resolved) is.
  DeviceIdentity of(const std::string& device);
  // Forgets every device, to read them anew.
  void clear();

 private:
  std::string sysfsTty_;
  std::mutex mutex_;
  std::map<std::string, DeviceIdentity> identities_;
};

}  // namespace talmir::platform
