#pragma once
// The ports as they are now, for a port list that follows the devices that
// come and go while the program runs, whatever port it has open meanwhile.

#include <string>
#include <vector>

#include "serial/serial_port.h"

namespace talmir::serial {

// Appends to `items` the names COM1..COM16 of the ports that open now, in
// ascending order, and to `refused` the names whose device exists but does
// not open, as EnumPorts does. The open port (Opening().name) is listed
// without a probe: it is neither closed nor touched, and PortHandle stays as
// it is. The others are opened and closed again through the port layer
// alone.
void ProbePorts(std::vector<std::string>& items, std::vector<RefusedPort>& refused);

}  // namespace talmir::serial
