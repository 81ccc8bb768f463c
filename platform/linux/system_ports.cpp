// The port layer and the port map of Linux.

#include <cstdlib>
#include <system_error>

#include "platform/linux/posix_ports.h"
#include "platform/linux/sysfs_scan.h"
#include "platform/port_api.h"
#include "platform/port_map.h"

namespace talmir::platform {

PortMap PortMap::fromEnvironment(const std::string& sysfsTty) {
  if (const char* text = std::getenv("TALMIR_PORTS")) return parse(text);
  return ofSystem(serialDevicePaths(sysfsTty));
}

PortApi& systemPorts() {
  static PosixPorts* const layer = new PosixPorts(PortMap::fromEnvironment());
  return *layer;
}

std::string systemErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace talmir::platform
