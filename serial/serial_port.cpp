#include "serial/serial_port.h"

#include "serial/port_probe.h"

namespace talmir::serial {

using platform::kNoHandle;
using platform::ports;

std::atomic<platform::Handle> PortHandle{kNoHandle};
platform::PortSettings PortDCB{};
int OpenError = 0;
platform::PortRefusal OpenRefusal{};

namespace {
std::string openName;
}  // namespace

const std::string& OpenPortName() { return openName; }

void EnumPorts(std::vector<std::string>& items, std::vector<RefusedPort>& refused) {
  // With no port open the list's probe tries every name, and looks at /proc
  // for other openers once for all of them rather than once a port.
  ClosePort();
  ProbePorts(items, refused);
}

void EnumPorts(std::vector<std::string>& items) {
  std::vector<RefusedPort> refused;
  EnumPorts(items, refused);
}

int OpenPort(const std::string& name) {
  ClosePort();
  PortHandle = ports().open(name, OpenRefusal);
  OpenError = OpenRefusal.error;
  if (PortHandle == kNoHandle) return 0;
  openName = name;
  if (!ports().getSettings(PortHandle, PortDCB)) return 0;
  PortDCB.parity = platform::Parity::None;
  PortDCB.parityCheck = false;
  PortDCB.byteSize = 8;
  PortDCB.stopBits = platform::StopBits::One;
  return ports().setSettings(PortHandle, PortDCB) ? 1 : 0;
}

int SetDivisor(std::int32_t divisor) {
  if (divisor < 1 || static_cast<std::uint32_t>(divisor) > platform::kDivisorMax) return 0;
  if (PortHandle == kNoHandle) return 0;
  if (!ports().getSettings(PortHandle, PortDCB)) return 0;
  PortDCB.divisor = static_cast<std::uint32_t>(divisor);
  PortDCB.baudRate = platform::kDivisorBase / PortDCB.divisor;
  return ports().setSettings(PortHandle, PortDCB) ? 1 : 0;
}

void ClosePort() {
  if (PortHandle == kNoHandle) return;
  ports().close(PortHandle);
  PortHandle = kNoHandle;
  openName.clear();
}

void ResetPortState() {
  ClosePort();
  PortDCB = platform::PortSettings{};
  OpenError = 0;
  OpenRefusal = {};
}

}  // namespace talmir::serial
