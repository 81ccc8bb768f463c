#pragma once
// What the port layer's names stand for on Windows: the device path each
// opens (\\.\COMn), and what the system says of the device behind it.

#include <mutex>
#include <string>

#include "platform/device_identity.h"
#include "platform/port_map.h"

namespace talmir::platform {

class ComNames {
 public:
  // `systemMap`: the map lists the system's ports, and refresh reads them again.
  ComNames(PortMap map, bool systemMap) : map_(std::move(map)), systemMap_(systemMap) {}

  // The device path that `name` opens; empty when it stands for none.
  std::string path(const std::string& name) const;
  // "\\.\COM3 - FT232R USB UART": the product string the device reported,
  // else the friendly name the system has for it ("USB Serial Port (COM3)").
  std::string describe(const std::string& name) const;
  // The identity of the device `name` stands for, looked up each time: the
  // system may give a COM name that an adapter had to another one.
  DeviceIdentity identity(const std::string& name) const;
  // Whether the system still lists the port at device path `path`; always
  // for a map the user gave.
  bool listed(const std::string& path) const;
  // Reads the system's ports again (an adapter may have come).
  void refresh();

 private:
  mutable std::mutex mutex_;
  PortMap map_;
  bool systemMap_;
};

}  // namespace talmir::platform
