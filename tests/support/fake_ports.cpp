#include "tests/support/fake_ports.h"

#include <cerrno>
#include <cstdio>

#include "platform/own_rate.h"
#include "platform/rate_model.h"
#include "tests/support/line_name.h"

namespace talmir::testsupport {
namespace {

using platform::Handle;

// A call held until something ends it gives up after this, failing, so that
// a test that forgot to end it fails instead of hanging.
constexpr std::chrono::seconds kStuckCall{60};

using platform::kEventTxEmpty;
using platform::kNoHandle;
using platform::kPurgeTxAbort;
using platform::kPurgeTxClear;
using platform::LineFunction;
using platform::PortSettings;
using platform::PortStatus;

std::string hexByte(std::uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

}  // namespace

void FakePorts::addPort(const std::string& name, Device device) {
  std::lock_guard lock(mutex_);
  ports_[name] = Port{};
  ports_[name].device = std::move(device);
}

void FakePorts::updatePort(const std::string& name, const Device& device) {
  std::lock_guard lock(mutex_);
  ports_.at(name).device = device;
  changed_.notify_all();
}

void FakePorts::holdElsewhere(const std::string& name, bool held) {
  std::lock_guard lock(mutex_);
  ports_.at(name).held = held;
}

std::vector<std::string> FakePorts::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakePorts::clearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

void FakePorts::note(const std::string& text) {
  std::lock_guard lock(mutex_);
  calls_.push_back(text);
}

std::vector<std::uint8_t> FakePorts::written(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return ports_.at(name).bytes;
}

PortSettings FakePorts::settingsOf(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return ports_.at(name).device.settings;
}

bool FakePorts::isOpen(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = ports_.find(name);
  return it != ports_.end() && it->second.handle != kNoHandle;
}

int FakePorts::openCount() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& [name, port] : ports_) n += port.handle != kNoHandle ? 1 : 0;
  return n;
}

bool FakePorts::waitForBlockedWrite(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return blockedWrites_ > 0; });
}

FakePorts::Port* FakePorts::find(Handle h, const std::string& what) {
  for (auto& [name, port] : ports_) {
    if (h != kNoHandle && port.handle == h) {
      calls_.push_back(what + " " + name);
      return &port;
    }
  }
  calls_.push_back(what + " <closed>");
  return nullptr;
}

Handle FakePorts::open(const std::string& name, int& error) {
  std::lock_guard lock(mutex_);
  calls_.push_back("open " + name);
  auto it = ports_.find(name);
  error = 0;
  if (it == ports_.end()) error = ENOENT;
  else if (it->second.device.openError != 0) error = it->second.device.openError;
  else if (it->second.held || it->second.handle != kNoHandle) error = EBUSY;
  if (error != 0) return kNoHandle;
  it->second.handle = nextHandle_++;
  it->second.eventMask = 0;
  it->second.txCharPending = -1;
  return it->second.handle;
}

bool FakePorts::close(Handle h) {
  std::lock_guard lock(mutex_);
  Port* port = find(h, "close");
  if (!port) return false;
  port->handle = kNoHandle;
  port->inBreak = false;
  ++port->aborts;
  changed_.notify_all();
  return true;
}

bool FakePorts::getSettings(Handle h, PortSettings& out) {
  std::lock_guard lock(mutex_);
  Port* port = find(h, "getSettings");
  if (!port || port->device.failGetSettings) return false;
  out = port->device.settings;
  return true;
}

bool FakePorts::setSettings(Handle h, const PortSettings& settings) {
  std::lock_guard lock(mutex_);
  const std::string framing = std::to_string(settings.baudRate) + " " +
                              std::to_string(settings.byteSize) +
                              (settings.parity == Parity::None ? "N" : "P") +
                              (settings.stopBits == StopBits::One ? "1" : "2");
  Port* port = find(h, "setSettings " + framing);
  if (!port || port->device.refuseSettings || settings.baudRate == 0) return false;
  if (port->device.refuseBaudAbove != 0 && settings.baudRate > port->device.refuseBaudAbove)
    return false;
  // As the real layer: a device set by divisor that its model says cannot
  // come within reach of the rate refuses it.
  if (settings.divisor != 0 &&
      !platform::withinReach(platform::lineRateOf(port->device.identity, false, settings.divisor).made,
                             static_cast<double>(platform::kDivisorBase) / settings.divisor))
    return false;
  if (settings.divisor == 0 && !platform::withinReach(platform::rateMade(port->device.identity, settings.baudRate),
                                                      static_cast<double>(settings.baudRate)))
    return false;
  port->device.settings = settings;
  return true;
}

bool FakePorts::escape(Handle h, LineFunction f) {
  std::lock_guard lock(mutex_);
  return find(h, std::string("escape ") + LineName(f)) != nullptr;
}

bool FakePorts::setBreak(Handle h, bool on) {
  std::lock_guard lock(mutex_);
  Port* port = find(h, on ? "break on" : "break off");
  if (!port || port->device.refuseBreak) return false;
  port->inBreak = on;
  return true;
}

bool FakePorts::inBreak(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = ports_.find(name);
  return it != ports_.end() && it->second.inBreak;
}

bool FakePorts::setEventMask(Handle h, unsigned mask) {
  std::lock_guard lock(mutex_);
  Port* port = find(h, "setEventMask " + std::to_string(mask));
  if (!port) return false;
  port->eventMask = mask;
  return true;
}

bool FakePorts::waitEvent(Handle h, unsigned& events, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  Port* port = find(h, "waitEvent");
  if (!port || (port->eventMask & kEventTxEmpty) == 0 || port->device.failWaitEvent) return false;
  if (port->device.heldQueue == 0) {
    // Output in memory is sent the moment it is written.
    events = kEventTxEmpty;
    return !stop.stop_requested();
  }
  // Held output never leaves: only an end of the wait ends it, as a failure.
  waitEnded(lock, *port, Clock::now() + kStuckCall, stop);
  return false;
}

bool FakePorts::watch(Handle h, Clock::time_point until, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  Port* port = find(h, "watch");
  if (!port || port->device.failWatch) return false;
  return waitEnded(lock, *port, until, stop);
}

template <typename Done>
bool FakePorts::waitFor(std::unique_lock<std::mutex>& lock, const std::stop_token& stop,
                        Clock::time_point until, Done done) {
  // The stop callback takes the lock itself, runs at once for a stop already
  // requested, and its destruction waits for a run in progress: it is made
  // and destroyed with the lock let go.
  lock.unlock();
  bool held = false;
  {
    std::stop_callback wake(stop, [this] {
      std::lock_guard guard(mutex_);
      changed_.notify_all();
    });
    lock.lock();
    held = changed_.wait_until(lock, until, done);
    lock.unlock();
  }
  lock.lock();
  return held;
}

bool FakePorts::waitEnded(std::unique_lock<std::mutex>& lock, Port& port, Clock::time_point until,
                          std::stop_token stop) {
  const std::uint64_t aborts = port.aborts;
  return !waitFor(lock, stop, until, [&] { return stop.stop_requested() || port.aborts != aborts; });
}

bool FakePorts::purge(Handle h, unsigned flags) {
  std::lock_guard lock(mutex_);
  Port* port = find(h, "purge " + std::to_string(flags));
  if (!port) return false;
  if (flags & kPurgeTxAbort) {
    ++port->aborts;
    changed_.notify_all();
  }
  if (flags & kPurgeTxClear) port->txCharPending = -1;
  return true;
}

bool FakePorts::write(Handle h, const std::uint8_t* data, std::uint32_t count,
                      std::atomic<std::uint32_t>& written, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  written.store(0);
  Port* port = find(h, "write " + std::to_string(count));
  if (!port || port->device.failWrites || stop.stop_requested()) return false;
  if (port->device.blockWrites) {
    const std::uint64_t aborts = port->aborts;
    ++blockedWrites_;
    changed_.notify_all();
    const bool released = waitFor(lock, stop, Clock::now() + kStuckCall, [&] {
      return port->aborts != aborts || !port->device.blockWrites || stop.stop_requested();
    });
    --blockedWrites_;
    if (!released || port->aborts != aborts || stop.stop_requested()) return false;
  }
  port->bytes.insert(port->bytes.end(), data, data + count);
  written.store(count);
  return true;
}

bool FakePorts::transmitChar(Handle h, std::uint8_t byte) {
  std::lock_guard lock(mutex_);
  Port* port = find(h, "transmitChar " + hexByte(byte));
  if (!port) return false;
  port->bytes.push_back(byte);
  port->txCharPending = port->device.txCharPolls;
  return true;
}

bool FakePorts::status(Handle h, PortStatus& out) {
  std::lock_guard lock(mutex_);
  Port* port = find(h, "status");
  if (!port || port->device.failStatus) return false;
  out = PortStatus{};
  out.queueReported = port->device.queueReported;
  out.outQueue = port->device.heldQueue;
  out.txEmpty = port->device.heldQueue == 0;
  if (port->txCharPending >= 0) {
    out.txCharWaiting = port->device.txCharStuck || port->txCharPending > 0;
    if (!port->device.txCharStuck && port->txCharPending-- == 0) port->txCharPending = -1;
  }
  return true;
}

int FakePorts::lineRateLooks() const {
  std::lock_guard lock(mutex_);
  return lineRateLooks_;
}

int FakePorts::deviceLooks() const {
  std::lock_guard lock(mutex_);
  return deviceLooks_;
}

platform::LineRate FakePorts::lineRate(const std::string& name, std::uint32_t divisor) {
  const platform::PortDevice device = portDevice(name);
  std::lock_guard lock(mutex_);
  ++lineRateLooks_;
  return platform::lineRateOf(device.identity, device.latchRefused, divisor);
}

platform::MadeRate FakePorts::ownRate(const std::string& name, std::uint32_t rate) {
  return platform::ownRateOf(portDevice(name).identity, rate);
}

platform::PortDevice FakePorts::portDevice(const std::string& name) {
  std::lock_guard lock(mutex_);
  ++deviceLooks_;
  auto it = ports_.find(name);
  if (it == ports_.end()) return {};
  return {it->second.device.identity, false};
}

std::string FakePorts::describe(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = ports_.find(name);
  return it == ports_.end() ? std::string() : it->second.device.description;
}

int FakePorts::failure(Handle h) {
  // Not logged: a question about an earlier call, not a call on the port.
  std::lock_guard lock(mutex_);
  for (const auto& [name, port] : ports_) {
    if (h != kNoHandle && port.handle == h) return port.device.failure;
  }
  return 0;
}

bool FakePorts::present(Handle h) {
  std::lock_guard lock(mutex_);
  const Port* port = find(h, "present");
  return port != nullptr && !port->device.gone;
}

}  // namespace talmir::testsupport
