#include "tests/support/sim_uart.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include "tests/support/line_name.h"

namespace talmir::testsupport {

using platform::Handle;
using platform::kNoHandle;
using platform::LineFunction;
using platform::PortSettings;
using platform::PortStatus;

namespace {

thread_local int tlsError = 0;

std::chrono::duration<double, std::nano> frameTime(const PortSettings& s, double factor) {
  const unsigned bits = 1u + s.byteSize + (s.parity == platform::Parity::None ? 0u : 1u) +
                        (s.stopBits == platform::StopBits::Two ? 2u : 1u);
  return std::chrono::duration<double, std::nano>(1e9 * bits / (s.baudRate * factor));
}

}  // namespace

SimUart::Port::Port(const Profile& p, SimTime now)
    : profile(p), line(p, now, frameTime(settings, p.rateFactor)), rateFactor(p.rateFactor) {}

SimUart::SimUart(bool logCalls) : logCalls_(logCalls) {}

bool SimUart::addPort(const std::string& name, const Profile& profile) {
  std::lock_guard lock(mutex_);
  auto it = ports_.find(name);
  if (!profile.workable() || (it != ports_.end() && it->second.handle != kNoHandle)) return false;
  ports_.insert_or_assign(name, Port(profile, SimClock::now()));
  return true;
}

SimUart::Port& SimUart::named(const std::string& name) { return ports_.at(name); }

void SimUart::retime(Port& port, SimTime now) {
  port.line.setFrameTime(now, frameTime(port.settings, port.rateFactor));
}

void SimUart::holdLine(const std::string& name, bool held) {
  std::lock_guard lock(mutex_);
  named(name).line.hold(SimClock::now(), held);
  changed_.notify_all();
}

void SimUart::unplug(const std::string& name) {
  std::lock_guard lock(mutex_);
  Port& port = named(name);
  port.line.drop(SimClock::now());
  port.unplugged = true;
  changed_.notify_all();
}

bool SimUart::setRateFactor(const std::string& name, double factor) {
  std::lock_guard lock(mutex_);
  Port& port = named(name);
  if (!(factor > 0) || !std::isfinite(factor)) return false;
  port.rateFactor = factor;
  retime(port, SimClock::now());
  changed_.notify_all();
  return true;
}

Record SimUart::take(const std::string& name) {
  std::lock_guard lock(mutex_);
  return named(name).line.take(SimClock::now());
}

SimTime SimUart::lineBusyUntil(const std::string& name) {
  std::lock_guard lock(mutex_);
  Port& port = named(name);
  port.line.advance(SimClock::now());
  return port.line.idleAt();
}

SimUart::Lines SimUart::lines(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return ports_.at(name).lines;
}

bool SimUart::waitUntilBlocked(const std::string& name, int calls,
                               std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return blockedChanged_.wait_for(lock, limit, [&] { return named(name).blocked >= calls; });
}

std::vector<std::string> SimUart::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void SimUart::clearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

int SimUart::lastError() { return tlsError; }

bool SimUart::fail(int err) {
  tlsError = err;
  return false;
}

void SimUart::note(std::string_view what, std::string_view name, std::string_view detail) {
  if (!logCalls_) return;
  std::string line(what);
  line.append(" ").append(name);
  if (!detail.empty()) line.append(" ").append(detail);
  calls_.push_back(std::move(line));
}

SimUart::Port* SimUart::find(Handle h, std::string_view what, std::string_view detail) {
  for (auto& [name, port] : ports_) {
    if (h != kNoHandle && port.handle == h && !port.closing) {
      note(what, name, detail);
      return &port;
    }
  }
  note(what, "<closed>", detail);
  fail(EBADF);
  return nullptr;
}

SimUart::Port* SimUart::usable(Handle h, std::string_view what, std::string_view detail) {
  Port* port = find(h, what, detail);
  if (port != nullptr && port->unplugged) {
    fail(EIO);
    return nullptr;
  }
  return port;
}

Handle SimUart::open(const std::string& name, int& error) {
  std::lock_guard lock(mutex_);
  note("open", name, {});
  auto it = ports_.find(name);
  error = 0;
  if (it == ports_.end() || it->second.unplugged) error = ENOENT;
  else if (it->second.handle != kNoHandle) error = EBUSY;
  if (error != 0) {
    fail(error);
    return kNoHandle;
  }
  Port& port = it->second;
  port.handle = nextHandle_++;
  port.eventMask = 0;
  port.settingsAtOpen = port.settings;
  port.lines = Lines{true, true};
  return port.handle;
}

bool SimUart::close(Handle h) {
  std::unique_lock lock(mutex_);
  Port* port = find(h, "close");
  if (port == nullptr) return false;
  const SimTime now = SimClock::now();
  port->closing = true;
  ++port->aborts;
  // Discarded first, so a held line cannot keep the output waiting.
  port->line.clear(now);
  changed_.notify_all();
  changed_.wait(lock, [port] { return port->inFlight == 0; });
  port->handle = kNoHandle;
  port->closing = false;
  port->settings = port->settingsAtOpen;
  retime(*port, SimClock::now());
  port->lines = Lines{};
  return true;
}

bool SimUart::getSettings(Handle h, PortSettings& out) {
  std::lock_guard lock(mutex_);
  Port* port = usable(h, "getSettings");
  if (port == nullptr) return false;
  out = port->settings;
  return true;
}

bool SimUart::setSettings(Handle h, const PortSettings& settings) {
  std::lock_guard lock(mutex_);
  char framing[40] = "";
  if (logCalls_) {
    std::snprintf(framing, sizeof framing, "%u %u%c%c", settings.baudRate,
                  unsigned{settings.byteSize},
                  "NOEMS"[static_cast<int>(settings.parity)],
                  settings.stopBits == platform::StopBits::One ? '1' : '2');
  }
  Port* port = usable(h, "setSettings", framing);
  if (port == nullptr) return false;
  if (settings.baudRate == 0 || settings.byteSize < 5 || settings.byteSize > 8) return fail(EINVAL);
  port->settings = settings;
  retime(*port, SimClock::now());
  changed_.notify_all();
  return true;
}

bool SimUart::escape(Handle h, LineFunction f) {
  std::lock_guard lock(mutex_);
  Port* port = usable(h, "escape", LineName(f));
  if (port == nullptr) return false;
  switch (f) {
    case LineFunction::SetDtr: port->lines.dtr = true; break;
    case LineFunction::ClrDtr: port->lines.dtr = false; break;
    case LineFunction::SetRts: port->lines.rts = true; break;
    case LineFunction::ClrRts: port->lines.rts = false; break;
  }
  return true;
}

bool SimUart::setEventMask(Handle h, unsigned mask) {
  std::lock_guard lock(mutex_);
  Port* port = usable(h, "setEventMask", logCalls_ ? std::to_string(mask) : std::string());
  if (port == nullptr) return false;
  port->eventMask = mask;
  return true;
}

bool SimUart::purge(Handle h, unsigned flags) {
  std::lock_guard lock(mutex_);
  Port* port = usable(h, "purge", logCalls_ ? std::to_string(flags) : std::string());
  if (port == nullptr) return false;
  if ((flags & platform::kPurgeTxAbort) != 0) ++port->aborts;
  if ((flags & platform::kPurgeTxClear) != 0) port->line.clear(SimClock::now());
  changed_.notify_all();
  return true;
}

bool SimUart::transmitChar(Handle h, std::uint8_t byte) {
  std::lock_guard lock(mutex_);
  char hex[8] = "";
  if (logCalls_) std::snprintf(hex, sizeof hex, "0x%02X", unsigned{byte});
  Port* port = usable(h, "transmitChar", hex);
  if (port == nullptr) return false;
  if (!port->line.putChar(SimClock::now(), byte)) return fail(EBUSY);
  return true;
}

bool SimUart::status(Handle h, PortStatus& out) {
  std::lock_guard lock(mutex_);
  Port* port = usable(h, "status");
  if (port == nullptr) return false;
  port->line.advance(SimClock::now());
  out.txCharWaiting = port->line.charWaiting();
  out.queueReported = true;
  out.outQueue = port->line.outQueue();
  out.txEmpty = port->line.txEmpty();
  return true;
}

std::string SimUart::describe(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = ports_.find(name);
  return it == ports_.end() || it->second.unplugged ? std::string() : it->second.profile.description;
}

}  // namespace talmir::testsupport
