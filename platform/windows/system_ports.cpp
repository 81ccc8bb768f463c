// The port layer and the port map of Windows.

#include <cstdlib>

#include "platform/port_api.h"
#include "platform/port_map.h"
#include "platform/windows/serial_comm.h"
#include "platform/windows/win32_ports.h"

namespace talmir::platform {

PortMap PortMap::fromEnvironment(const std::string&) {
  if (const char* text = std::getenv("TALMIR_PORTS")) return parse(text);
  // Each port keeps the name the system gave it.
  std::vector<PortEntry> entries;
  for (const std::string& port : systemComPorts()) entries.push_back({port, port});
  return PortMap(std::move(entries));
}

PortApi& systemPorts() {
  static Win32Ports* const layer = new Win32Ports(PortMap::fromEnvironment(), std::getenv("TALMIR_PORTS") == nullptr);
  return *layer;
}

}  // namespace talmir::platform
