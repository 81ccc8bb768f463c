#include "serial/port_listing.h"

#include "platform/port_api.h"
#include "serial/port_error.h"

namespace talmir::serial {

PortListing ListPorts() {
  std::vector<std::string> names;
  std::vector<RefusedPort> refused;
  EnumPorts(names, refused);
  return DescribePorts(names, refused);
}

PortListing DescribePorts(const std::vector<std::string>& names, const std::vector<RefusedPort>& refused) {
  PortListing list;
  for (const std::string& name : names) list.ports.push_back({name, platform::ports().describe(name)});
  for (const RefusedPort& port : refused)
    list.unavailable.push_back({port.name, platform::ports().describe(port.name), ReasonText(port.why)});
  return list;
}

std::string UnavailableText(const UnavailablePort& port) {
  return port.name + " (" + port.device + "): " + port.reason;
}

}  // namespace talmir::serial
