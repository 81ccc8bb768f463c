#include "serial/port_list.h"

#include "platform/port_api.h"
#include "serial/port_error.h"
#include "serial/serial_port.h"

namespace talmir::serial {

PortList ListPorts() {
  std::vector<std::string> names;
  std::vector<RefusedPort> refused;
  EnumPorts(names, refused);
  PortList list;
  for (const std::string& name : names) list.ports.push_back({name, platform::ports().describe(name)});
  for (const RefusedPort& port : refused)
    list.unavailable.push_back({port.name, platform::ports().describe(port.name), PortErrorText(port.error)});
  return list;
}

std::string UnavailableText(const UnavailablePort& port) {
  return port.name + " (" + port.device + "): " + port.reason;
}

std::string PortTip(std::string_view device, const std::vector<UnavailablePort>& unavailable) {
  std::string tip(device);
  if (unavailable.empty()) return tip;
  if (!tip.empty()) tip += '\n';
  tip += "Not available:";
  for (const UnavailablePort& port : unavailable) tip += '\n' + UnavailableText(port);
  return tip;
}

}  // namespace talmir::serial
