#include "Main/startup_ports.h"

#include "platform/port_map.h"

StartupPorts LookAtPorts() {
  StartupPorts ports;
  ports.watch = talmir::platform::watchPortDevices(talmir::platform::PortMap::fromEnvironment());
  ports.listing = talmir::serial::ListPorts();
  return ports;
}
