#include "serial/serial_port.h"

namespace talmir::serial {

using platform::kNoHandle;
using platform::ports;

std::atomic<platform::Handle> PortHandle{kNoHandle};
platform::PortSettings PortDCB{};

void EnumPorts(std::vector<std::string>& items) {
  for (int n = 1; n <= 16; ++n) {
    const std::string name = "COM" + std::to_string(n);
    PortHandle = ports().open(name);
    if (PortHandle == kNoHandle) continue;
    items.push_back(name);
    ClosePort();
  }
}

int OpenPort(const std::string& name) {
  ClosePort();
  PortHandle = ports().open(name);
  if (PortHandle == kNoHandle) return 0;
  if (!ports().getSettings(PortHandle, PortDCB)) return 0;
  PortDCB.parity = platform::Parity::None;
  PortDCB.parityCheck = false;
  PortDCB.byteSize = 8;
  PortDCB.stopBits = platform::StopBits::One;
  return ports().setSettings(PortHandle, PortDCB) ? 1 : 0;
}

int SetBaud(std::int32_t rate) {
  if (rate <= 0) return 0;
  if (PortHandle == kNoHandle) return 0;
  if (!ports().getSettings(PortHandle, PortDCB)) return 0;
  PortDCB.baudRate = static_cast<std::uint32_t>(rate);
  return ports().setSettings(PortHandle, PortDCB) ? 1 : 0;
}

void ClosePort() {
  if (PortHandle == kNoHandle) return;
  ports().close(PortHandle);
  PortHandle = kNoHandle;
}

void ResetPortState() {
  ClosePort();
  PortDCB = platform::PortSettings{};
}

}  // namespace talmir::serial
