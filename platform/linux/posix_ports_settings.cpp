// The port layer's settings and rates: a 16550-class UART set by its own
// divisor latch, and what the line of any other device carries
// (line_rate.h).
//
// The latch's state (Entry::latched) is written here without the table's
// lock: the main thread sets an open port only while the worker, which
// reads that state, is held.
#include <filesystem>
#include <mutex>

#include "platform/linux/posix_ports.h"
#include "platform/own_rate.h"
#include "platform/worker_rule.h"

namespace talmir::platform {

namespace fs = std::filesystem;

bool PosixPorts::getSettings(Handle h, PortSettings& out) {
  const Call call(table_, h);
  if (!call || term::readSettings(call.entry().fd(), out) != 0) return false;
  const Latched& latched = call.entry().latched;
  // Set by the latch, the port's own rate is the one that loads it.
  if (latched.divisor != 0 && out.baudRate == latched.wireRate) {
    out.baudRate = kDivisorBase / latched.divisor;
    out.divisor = latched.divisor;
  }
  return true;
}

bool PosixPorts::setSettings(Handle h, const PortSettings& settings) {
  const Call call(table_, h);
  if (!call) return false;
  Entry& e = call.entry();
  if (settings.divisor != 0) {
    switch (setLatched(e, settings)) {
      case Latch::Set: return true;
      case Latch::Failed: return false;
      case Latch::Unavailable: break;
    }
  }
  const double wanted = settings.divisor != 0 ? static_cast<double>(kDivisorBase) / settings.divisor
                                              : static_cast<double>(settings.baudRate);
  // A record at rate 0, as a port left hung up (B0) reads, keeps the port's
  // rate: the terminal layer takes 0 only as unchanged, and there is no rate
  // a device could miss.
  if (wanted != 0 && !withinReach(rateMade(identities_.of(e.device()), settings.baudRate), wanted)) return false;
  PortSettings plain = settings;
  plain.divisor = 0;
  // Leaving the latch: the driver's record goes back as open found it, and
  // comes back once more if the port refuses the new settings.
  const bool leaving = e.latched.divisor != 0;
  if (leaving && !putUart(e, *e.latched.found)) return false;
  const auto reached = [wanted](std::uint32_t applied) {
    return withinReach({MadeRate::Kind::Made, static_cast<double>(applied)}, wanted);
  };
  if (term::writeSettings(e.fd(), plain, reached) == 0) {
    expectWorkerHeld("PosixPorts::setSettings leaves the latch");
    e.latched.divisor = 0;
    return true;
  }
  if (leaving) putUart(e, e.latched.now);
  return false;
}

PosixPorts::Latch PosixPorts::setLatched(Entry& e, const PortSettings& settings) {
  if (!setByLatch(identities_.of(e.device()))) return Latch::Unavailable;
  {
    const std::lock_guard lock(latchMutex_);
    if (latchRefused_.count(e.device()) != 0) return Latch::Unavailable;
  }
  Latched& latched = e.latched;
  if (!latched.found) {
    UartInfo found;
    if (uartIo_.read(e.fd(), found) != 0) return Latch::Unavailable;
    expectWorkerHeld("PosixPorts::setLatched reads the UART's record");
    latched.found = found;
    latched.now = found;
  }
  const std::uint32_t latch = exactLatch(latched.found->base, settings.divisor);
  if (latch == 0) return Latch::Unavailable;

  // Where the driver's own rounding of the integer rate loads the same
  // latch, the integer rate does it: the custom divisor is deprecated, and
  // the driver logs every use of it. 38400 counts only while no custom
  // divisor is in force, which would take that rate's place.
  const std::uint32_t integer = settings.divisor <= kDivisorBase ? kDivisorBase / settings.divisor : 0;
  const bool integerServes = latchForRate(latched.found->base, integer) == latch &&
                             (integer != kCustomSpeedRate || latched.now.speed == UartInfo::Speed::Normal);
  if (integerServes) return writeLatched(e, settings, integer) ? Latch::Set : Latch::Failed;

  const UartInfo before = latched.now;
  UartInfo custom = before;
  custom.speed = UartInfo::Speed::Custom;
  custom.customDivisor = latch;
  if (!putUart(e, custom)) {
    // Refused (or quietly ignored): the integer rate, now and from now on.
    const std::lock_guard lock(latchMutex_);
    latchRefused_.insert(e.device());
    return Latch::Unavailable;
  }
  if (writeLatched(e, settings, kCustomSpeedRate)) return Latch::Set;
  putUart(e, before);
  return Latch::Failed;
}

bool PosixPorts::writeLatched(Entry& e, const PortSettings& settings, std::uint32_t wireRate) {
  expectWorkerHeld("PosixPorts::writeLatched");
  Latched& latched = e.latched;
  const std::uint32_t divisorBefore = latched.divisor;
  const std::uint32_t wireBefore = latched.wireRate;
  PortSettings wire = settings;
  wire.baudRate = wireRate;
  wire.divisor = 0;
  // From here the port counts as latched, so that a failure puts its record back.
  latched.divisor = settings.divisor;
  latched.wireRate = wireRate;
  if (term::writeSettings(e.fd(), wire) == 0) return true;
  latched.divisor = divisorBefore;
  latched.wireRate = wireBefore;
  return false;
}

bool PosixPorts::putUart(Entry& e, const UartInfo& info) {
  UartInfo now;
  const bool taken = uartIo_.write(e.fd(), info) == 0 && uartIo_.read(e.fd(), now) == 0 &&
                     now.speed == info.speed &&
                     (info.speed != UartInfo::Speed::Custom || now.customDivisor == info.customDivisor);
  if (taken) {
    expectWorkerHeld("PosixPorts::putUart");
    e.latched.now = info;
  } else {
    uartIo_.write(e.fd(), e.latched.now);
  }
  return taken;
}

std::string PosixPorts::deviceOf(const std::string& name) const {
  const std::string path = devicePath(name);
  if (path.empty()) return {};
  std::error_code ec;
  const fs::path device = fs::canonical(path, ec);
  return ec ? std::string() : device.string();
}

PortDevice PosixPorts::portDevice(const std::string& name) {
  const std::string device = deviceOf(name);
  if (device.empty()) return {};
  PortDevice found;
  {
    const std::lock_guard lock(latchMutex_);
    found.latchRefused = latchRefused_.count(device) != 0;
  }
  found.identity = identities_.of(device);
  return found;
}

LineRate PosixPorts::lineRate(const std::string& name, std::uint32_t divisor) {
  const PortDevice device = portDevice(name);
  return lineRateOf(device.identity, device.latchRefused, divisor);
}

MadeRate PosixPorts::ownRate(const std::string& name, std::uint32_t rate) {
  return ownRateOf(portDevice(name).identity, rate);
}

}  // namespace talmir::platform
