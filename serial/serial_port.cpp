#include "serial/serial_port.h"

#include "platform/own_rate.h"
#include "platform/worker_rule.h"
#include "serial/port_probe.h"
#include "serial/refused_rates.h"

namespace talmir::serial {

using platform::kNoHandle;
using platform::ports;

std::atomic<platform::Handle> PortHandle{kNoHandle};
platform::PortSettings PortDCB{};

namespace {
PortOpening opening;

// The open port's settings as they are now, at `rate`, written as
// `divisor` (0: none) and `baudRate`: what SetRate writes, and leaves in
// PortDCB.
int WriteRate(const platform::PortRate& rate, std::uint32_t divisor, std::uint32_t baudRate) {
  if (!ports().getSettings(PortHandle, PortDCB)) return 0;
  PortDCB.divisor = divisor;
  PortDCB.baudRate = baudRate;
  if (ports().setSettings(PortHandle, PortDCB)) return 1;
  // The frequency dialog marks the rows at this rate.
  NoteRefusedRate(opening.name, rate);
  return 0;
}

}  // namespace

const PortOpening& Opening() { return opening; }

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
  platform::expectWorkerHeld("OpenPort");
  ClosePort();
  PortHandle = ports().open(name, opening.refusal);
  if (PortHandle == kNoHandle) return 0;
  opening.name = name;
  if (!ports().getSettings(PortHandle, PortDCB)) return 0;
  PortDCB.parity = platform::Parity::None;
  PortDCB.parityCheck = false;
  PortDCB.byteSize = 8;
  PortDCB.stopBits = platform::StopBits::One;
  return ports().setSettings(PortHandle, PortDCB) ? 1 : 0;
}

int SetRate(const platform::PortRate& rate) {
  platform::expectWorkerHeld("SetRate");
  if (rate.isOwn()) {
    if (PortHandle == kNoHandle) return 0;
    if (!platform::ownRateTaken(ports().ownRate(opening.name, rate.ownRate()), rate.ownRate())) return 0;
    return WriteRate(rate, 0, rate.ownRate());
  }
  const std::int32_t divisor = rate.divisor();
  if (divisor < 1 || static_cast<std::uint32_t>(divisor) > platform::kDivisorMax) return 0;
  if (PortHandle == kNoHandle) return 0;
  const auto asked = static_cast<std::uint32_t>(divisor);
  return WriteRate(rate, asked, platform::kDivisorBase / asked);
}

void ClosePort() {
  platform::expectWorkerHeld("ClosePort");
  if (PortHandle == kNoHandle) return;
  ports().close(PortHandle);
  PortHandle = kNoHandle;
  opening.name.clear();
}

void ResetPortState() {
  ClosePort();
  PortDCB = platform::PortSettings{};
  opening = {};
  ForgetRefusedRates();
}

}  // namespace talmir::serial
