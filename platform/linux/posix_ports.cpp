#include "platform/linux/posix_ports.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/linux/other_openers.h"
#include "platform/linux/sysfs_scan.h"

namespace talmir::platform {
namespace {

// A waiting call wakes on the eventfd; this bound only matters when
// another call of the same port has consumed that wake-up.
constexpr std::chrono::nanoseconds kRecheck = std::chrono::milliseconds(20);

// Unix98 pseudo-terminal slaves have majors 136..143.
bool isPtySlave(dev_t rdev) { return major(rdev) >= 136 && major(rdev) <= 143; }

}  // namespace

PosixPorts::PosixPorts(PortMap map, std::string lockDir, std::string sysfsTty, UartIo& uartIo)
    : map_(std::move(map)),
      sysfsTty_(std::move(sysfsTty)),
      uartIo_(uartIo),
      claims_(std::move(lockDir)),
      identities_(sysfsTty_),
      table_([](Entry& e) { e.wake.wake(); }, [](Entry& e) { e.wake.wake(); }) {}

PosixPorts::~PosixPorts() {
  for (const Handle h : table_.handles()) close(h);
}

std::string PosixPorts::devicePath(const std::string& name) const {
  const std::lock_guard lock(mapMutex_);
  return map_.device(name);
}

bool PosixPorts::pathsNamed() const {
  const std::lock_guard lock(mapMutex_);
  return !map_.followsSystem();
}

Handle PosixPorts::open(const std::string& name, int& error) {
  PortRefusal why;
  const Handle h = open(name, why);
  error = why.error;
  return h;
}

Handle PosixPorts::open(const std::string& name, PortRefusal& why) {
  auto entry = std::make_unique<Entry>();
  why = openDevice(devicePath(name), *entry);
  if (why.error != 0) return kNoHandle;
  return table_.add(std::move(entry));
}

PortRefusal PosixPorts::openDevice(const std::string& path, Entry& e, const Openers* openers) {
  if (PortRefusal why = claims_.claim(path, pathsNamed(), e.claim, openers); why.error != 0) return why;
  // Up to here nothing was changed; a refusal from now on leaves the
  // device as the claim undoes itself.
  if (int err = e.wake.make()) {
    e.claim.end();
    return refusalOf(err);
  }
  if (int err = term::makeRaw(e.fd(), e.claim.found())) {
    e.claim.end();
    return refusalOf(err);
  }
  e.path = path;
  e.pty = isPtySlave(e.claim.rdev());
  e.stop = adapterStopFor(identities_.of(e.device()));
  return {};
}

bool PosixPorts::close(Handle h) {
  const std::unique_ptr<Entry> entry = table_.close(h);
  if (!entry) return false;
  release(*entry, true);
  return true;
}

bool PosixPorts::escape(Handle h, LineFunction f) {
  const Call call(table_, h);
  return call && term::setLine(call.entry().fd(), f) == 0;
}

bool PosixPorts::setBreak(Handle h, bool on) {
  const Call call(table_, h);
  return call && putBreak(call, on);
}

bool PosixPorts::putBreak(const Call& call, bool on) {
  Entry& e = call.entry();
  if (int err = term::setBreak(e.fd(), on)) {
    e.failure = err;
    return false;
  }
  e.breakOn = on;
  return true;
}

bool PosixPorts::setEventMask(Handle h, unsigned mask) {
  const Call call(table_, h);
  if (!call) return false;
  const std::lock_guard lock(table_.mutex());
  call.entry().eventMask = mask;
  return true;
}

bool PosixPorts::waitEvent(Handle h, unsigned& events, std::stop_token stop) {
  events = 0;
  const Call call(table_, h, std::move(stop));
  if (!call) return false;
  Entry& e = call.entry();
  {
    const std::lock_guard lock(table_.mutex());
    if ((e.eventMask & kEventTxEmpty) == 0) return false;
  }
  for (;;) {
    if (call.ended()) return false;
    const bool charSent = sendPendingChar(e);
    std::uint32_t queued = 0;
    bool sent = false;
    if (!outputSent(e, queued, sent)) return false;
    // An abort that clears the output also empties it: the wait must report
    // the abort, not the emptiness the clear made.
    if (charSent && sent && !call.ended()) {
      // Past the device's own buffer too (outputSent): a close now has
      // nothing left to end.
      e.output.maySend = false;
      events = kEventTxEmpty;
      return true;
    }
    if (pollPort(call, 0, kTxEmptyPoll) != Wake::Ready) return false;
  }
}

bool PosixPorts::purge(Handle h, unsigned flags) {
  const Call call(table_, h);
  if (!call) return false;
  Entry& e = call.entry();
  if ((flags & kPurgeTxAbort) != 0) call.abortCalls();
  if ((flags & kPurgeTxClear) != 0) {
    {
      const std::lock_guard lock(table_.mutex());
      e.output.charPending = false;
    }
    if (term::flushOutput(e.fd()) != 0) return false;
  }
  return true;
}

bool PosixPorts::write(Handle h, const std::uint8_t* data, std::uint32_t count,
                       std::atomic<std::uint32_t>& written, std::stop_token stop) {
  written.store(0);
  const Call call(table_, h, std::move(stop));
  if (!call) return false;
  if (count != 0 && data == nullptr) return false;
  Entry& e = call.entry();
  if (count != 0) {
    forgetDrain(e);
    e.output.maySend = true;
  }
  std::uint32_t done = 0;
  while (done < count) {
    if (call.ended()) return false;
    const ssize_t n = ::write(e.fd(), data + done, count - done);
    if (n > 0) {
      done += static_cast<std::uint32_t>(n);
      written.store(done);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      e.failure = errno;
      return false;
    }
    if (pollPort(call, POLLOUT, kRecheck) != Wake::Ready) return false;
  }
  return true;
}

bool PosixPorts::watch(Handle h, Clock::time_point until, std::stop_token stop) {
  const Call call(table_, h, std::move(stop));
  return call && watchUntil(call, until);
}

bool PosixPorts::sendBreak(Handle h, Clock::duration length, std::stop_token stop) {
  const Call call(table_, h, std::move(stop));
  return call && holdBreak(length, [&](bool on) { return putBreak(call, on); },
                           [&](Clock::time_point until) { return watchUntil(call, until); });
}

bool PosixPorts::watchUntil(const Call& call, Clock::time_point until) {
  for (;;) {
    if (call.ended()) return false;
    const auto left = std::clamp<std::chrono::nanoseconds>(until - Clock::now(),
                                                           std::chrono::nanoseconds::zero(), kRecheck);
    // No events asked for: poll reports a hang-up or an error all the same.
    if (pollPort(call, 0, left) != Wake::Ready) return false;
    if (Clock::now() >= until) return true;
  }
}

PosixPorts::Wake PosixPorts::pollPort(const Call& call, short events, std::chrono::nanoseconds timeout) {
  Entry& e = call.entry();
  pollfd fds[2] = {{e.fd(), events, 0}, {e.wake.fd(), POLLIN, 0}};
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  const timespec ts{static_cast<time_t>(secs.count()), static_cast<long>((timeout - secs).count())};
  if (::ppoll(fds, 2, &ts, nullptr) < 0 && errno != EINTR) {
    e.failure = errno;
    return Wake::Failed;
  }
  if (call.stopped()) return Wake::Ended;
  const std::lock_guard lock(table_.mutex());
  if (call.aborted()) return Wake::Ended;
  // Left by an abort that came before this call began, or by another
  // call's stop: cleared, or every later poll would return at once.
  if ((fds[1].revents & POLLIN) != 0) e.wake.drain();
  // The far end gone (a pseudo-terminal's master closed) will not come back.
  if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    e.failure = EIO;  // what a read or write of a hung-up terminal gives
    return Wake::Failed;
  }
  return Wake::Ready;
}

bool PosixPorts::present(Handle h) {
  const Call call(table_, h);
  if (!call) return false;
  const Entry& e = call.entry();
  struct stat now {};
  struct stat opened {};
  if (::stat(e.path.c_str(), &now) != 0 || ::fstat(e.fd(), &opened) != 0) return false;
  if (!S_ISCHR(now.st_mode) || now.st_rdev != opened.st_rdev) return false;
  // An adapter pulled and put back may bring a new node for the same
  // device number; the descriptor on the old one has hung up.
  pollfd p{e.fd(), 0, 0};
  return ::poll(&p, 1, 0) >= 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

int PosixPorts::failure(Handle h) {
  const Call call(table_, h);
  return call ? call.entry().failure.load() : 0;
}

std::string PosixPorts::describe(const std::string& name) {
  const std::string path = devicePath(name);
  return path.empty() ? std::string() : describeDevice(sysfsTty_, path);
}

std::vector<int> PosixPorts::probe(const std::vector<std::string>& names) {
  std::vector<int> errors;
  for (const PortRefusal& why : probeReasons(names)) errors.push_back(why.error);
  return errors;
}

std::vector<PortRefusal> PosixPorts::probeReasons(const std::vector<std::string>& names) {
  {
    const std::lock_guard lock(mapMutex_);
    if (map_.followsSystem()) map_.follow(serialDevicePaths(sysfsTty_));
  }
  // Devices may have come or gone behind the paths: they are read anew.
  identities_.clear();
  // A program that opens a port between this look and the probe's open is
  // missed, as it would be a moment later; a real open looks again itself.
  const Openers openers = devicesOpenedElsewhere();
  const bool named = pathsNamed();
  std::vector<PortRefusal> reasons;
  for (const std::string& name : names) {
    const std::string path = devicePath(name);
    if (std::optional<PortRefusal> known = claims_.recheck(path, named, openers)) {
      reasons.push_back(std::move(*known));
      continue;
    }
    Entry e;
    PortRefusal why = openDevice(path, e, &openers);
    if (why.error == 0) release(e);
    reasons.push_back(std::move(why));
  }
  return reasons;
}

}  // namespace talmir::platform
