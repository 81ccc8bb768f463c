// The port layer's rates: a 16550-class UART set by its own divisor latch,
// and what the line of any other device carries (line_rate.h).
#include <filesystem>
#include <mutex>

#include "platform/device_identity.h"
#include "platform/linux/posix_ports.h"

namespace talmir::platform {

namespace fs = std::filesystem;

DeviceIdentity PosixPorts::identityOf(const std::string& device) {
  {
    std::lock_guard lock(mutex_);
    if (auto known = identities_.find(device); known != identities_.end()) return known->second;
  }
  DeviceIdentity identity = identifyDevice(sysfsTty_, fs::path(device).filename());
  std::lock_guard lock(mutex_);
  identities_.emplace(device, identity);
  return identity;
}

PosixPorts::Latch PosixPorts::setLatched(Entry& e, const PortSettings& settings) {
  if (!setByLatch(identityOf(e.device))) return Latch::Unavailable;
  {
    std::lock_guard lock(mutex_);
    if (latchRefused_.count(e.device) != 0) return Latch::Unavailable;
  }
  if (!e.uartFound) {
    UartInfo found;
    if (uartIo_.read(e.fd, found) != 0) return Latch::Unavailable;
    e.uartFound = found;
    e.uartNow = found;
  }
  const std::uint32_t latch = exactLatch(e.uartFound->base, settings.divisor);
  if (latch == 0) return Latch::Unavailable;

  // Where the driver's own rounding of the integer rate loads the same
  // latch, the integer rate does it: the custom divisor is deprecated, and
  // the driver logs every use of it. 38400 counts only while no custom
  // divisor is in force, which would take that rate's place.
  const std::uint32_t integer = settings.divisor <= kDivisorBase ? kDivisorBase / settings.divisor : 0;
  const bool integerServes = latchForRate(e.uartFound->base, integer) == latch &&
                             (integer != kCustomSpeedRate || e.uartNow.speed == UartInfo::Speed::Normal);
  if (integerServes) return writeLatched(e, settings, integer) ? Latch::Set : Latch::Failed;

  const UartInfo before = e.uartNow;
  UartInfo custom = before;
  custom.speed = UartInfo::Speed::Custom;
  custom.customDivisor = latch;
  if (!putUart(e, custom)) {
    // Refused (or quietly ignored): the integer rate, now and from now on.
    std::lock_guard lock(mutex_);
    latchRefused_.insert(e.device);
    return Latch::Unavailable;
  }
  if (writeLatched(e, settings, kCustomSpeedRate)) return Latch::Set;
  putUart(e, before);
  return Latch::Failed;
}

bool PosixPorts::writeLatched(Entry& e, const PortSettings& settings, std::uint32_t wireRate) {
  const std::uint32_t divisorBefore = e.divisor;
  const std::uint32_t wireBefore = e.wireRate;
  PortSettings wire = settings;
  wire.baudRate = wireRate;
  wire.divisor = 0;
  // From here the port counts as latched, so that a failure puts its record back.
  e.divisor = settings.divisor;
  e.wireRate = wireRate;
  if (term::writeSettings(e.fd, wire) == 0) return true;
  e.divisor = divisorBefore;
  e.wireRate = wireBefore;
  return false;
}

bool PosixPorts::putUart(Entry& e, const UartInfo& info) {
  UartInfo now;
  const bool taken = uartIo_.write(e.fd, info) == 0 && uartIo_.read(e.fd, now) == 0 &&
                     now.speed == info.speed && (info.speed != UartInfo::Speed::Custom ||
                                                 now.customDivisor == info.customDivisor);
  if (taken) {
    e.uartNow = info;
  } else {
    uartIo_.write(e.fd, e.uartNow);
  }
  return taken;
}

LineRate PosixPorts::lineRate(const std::string& name, std::uint32_t divisor) {
  const std::string path = devicePath(name);
  if (path.empty()) return {};
  std::error_code ec;
  const fs::path device = fs::canonical(path, ec);
  if (ec) return {};
  bool refused = false;
  {
    std::lock_guard lock(mutex_);
    refused = latchRefused_.count(device.string()) != 0;
  }
  return lineRateOf(identityOf(device.string()), refused, divisor);
}

}  // namespace talmir::platform
