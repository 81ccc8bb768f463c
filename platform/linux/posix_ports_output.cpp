// What the output of an open port still holds: the byte transmitChar could
// not hand over yet, the driver's queue, and when the transmitter counts as
// empty where the driver never says so.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/device_buffer.h"
#include "platform/linux/posix_ports.h"

namespace talmir::platform {
namespace {

// Past the line time of a device's own buffer, for the driver's and the
// bus's latency.
constexpr std::chrono::nanoseconds kTransmitterMargin = std::chrono::milliseconds(100);

}  // namespace

bool PosixPorts::transmitChar(Handle h, std::uint8_t byte) {
  const Call call(table_, h);
  if (!call) return false;
  Entry& e = call.entry();
  const std::lock_guard lock(table_.mutex());
  if (e.output.charPending) return false;
  e.output.transmitterDue.reset();
  e.output.maySend = true;
  for (;;) {
    const ssize_t n = ::write(e.fd(), &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    e.output.charPending = true;
    e.output.pendingChar = byte;
    return true;
  }
}

bool PosixPorts::sendPendingChar(Entry& e) {
  const std::lock_guard lock(table_.mutex());
  if (!e.output.charPending) return true;
  ssize_t n = -1;
  do {
    n = ::write(e.fd(), &e.output.pendingChar, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) e.output.charPending = false;
  return !e.output.charPending;
}

bool PosixPorts::status(Handle h, PortStatus& out) {
  const Call call(table_, h);
  if (!call) return false;
  Entry& e = call.entry();
  out.txCharWaiting = !sendPendingChar(e);
  out.queueReported = !e.pty;
  bool sent = false;
  if (!outputSent(e, out.outQueue, sent)) return false;
  out.txEmpty = sent && !out.txCharWaiting;
  return true;
}

bool PosixPorts::outputSent(Entry& e, std::uint32_t& queued, bool& sent) {
  if (int err = term::outputQueue(e.fd(), queued)) {
    e.failure = err;
    return false;
  }
  if (e.pty) {
    // A pseudo-terminal reports no queue; that the far side has room again
    // is the best sign it has taken the bytes.
    pollfd p{e.fd(), POLLOUT, 0};
    if (::poll(&p, 1, 0) < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    sent = (p.revents & POLLOUT) != 0;
    return true;
  }
  // The shift register only matters once the queue is empty. Drivers that
  // do not report it (USB adapters) refuse TIOCSERGETLSR: their queue is all
  // there is to go by.
  bool shiftEmpty = true;
  if (queued == 0 && term::transmitterEmpty(e.fd(), shiftEmpty) != 0) shiftEmpty = true;
  sent = queued == 0 && (shiftEmpty || transmitterOverdue(e));
  if (queued != 0 || shiftEmpty) forgetDrain(e);
  return true;
}

bool PosixPorts::transmitterOverdue(Entry& e) {
  // Some drivers (and chips) never report the transmitter empty: once the
  // queue is empty the device's own buffer has its line time, and then the
  // queue's word is taken.
  const auto now = Clock::now();
  {
    const std::lock_guard lock(table_.mutex());
    if (e.output.transmitterDue) return now >= *e.output.transmitterDue;
  }
  PortSettings line;
  double baud = 0;
  if (e.latched.divisor != 0) {
    baud = static_cast<double>(kDivisorBase) / e.latched.divisor;
  } else if (term::readSettings(e.fd(), line) == 0) {
    baud = line.baudRate;
  }
  const auto due = now + framesLineTime(transmitBufferBytes(identities_.of(e.device())), baud) + kTransmitterMargin;
  const std::lock_guard lock(table_.mutex());
  if (!e.output.transmitterDue) e.output.transmitterDue = due;
  return now >= *e.output.transmitterDue;
}

void PosixPorts::forgetDrain(Entry& e) {
  const std::lock_guard lock(table_.mutex());
  e.output.transmitterDue.reset();
}

}  // namespace talmir::platform
