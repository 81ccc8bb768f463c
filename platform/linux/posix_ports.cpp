#include "platform/linux/posix_ports.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "platform/device_buffer.h"
#include "platform/linux/interrupted_call.h"
#include "platform/linux/other_openers.h"
#include "platform/linux/sysfs_scan.h"
#include "platform/linux/terminal_kind.h"

namespace talmir::platform {
namespace {

namespace fs = std::filesystem;

// A waiting call wakes on the abort eventfd; these bounds only matter when
// another call of the same port has consumed that wake-up, and for the
// transmitter, which can only be polled.
constexpr std::chrono::nanoseconds kRecheck = std::chrono::milliseconds(20);
constexpr std::chrono::nanoseconds kTxEmptyPoll = std::chrono::milliseconds(2);
// The longest a close waits for the frames in a UART's FIFO.
constexpr std::chrono::nanoseconds kFifoWaitLimit = std::chrono::milliseconds(50);
// Past the line time of a device's own buffer, for the driver's and the
// bus's latency.
constexpr std::chrono::nanoseconds kTransmitterMargin = std::chrono::milliseconds(100);

// Unix98 pseudo-terminal slaves have majors 136..143.
bool isPtySlave(dev_t rdev) { return major(rdev) >= 136 && major(rdev) <= 143; }

void wake(int abortFd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(abortFd, &one, sizeof one);
}

// Opens a device whose path was checked. The checked path has no link in
// it: one put there since is not followed.
int openChecked(const std::string& device) {
  int fd = -1;
  do {
    fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

class PosixPorts::Call {
 public:
  // The blocking calls pass their stop token; each checks ended() before it
  // first waits, so a stop requested before the call ends it at once.
  Call(PosixPorts& ports, Handle h, std::stop_token stop = {})
      : ports_(ports), stop_(std::move(stop)) {
    std::lock_guard lock(ports_.mutex_);
    auto it = ports_.entries_.find(h);
    if (it == ports_.entries_.end() || it->second->closing) return;
    entry_ = it->second.get();
    ++entry_->inFlight;
    since_ = entry_->aborts;
    wakeOnStop_.emplace(stop_, Waker{entry_->abortFd});
  }
  ~Call() {
    if (entry_ == nullptr) return;
    // Before the entry is let go: close may free it as soon as inFlight is 0.
    wakeOnStop_.reset();
    std::lock_guard lock(ports_.mutex_);
    if (--entry_->inFlight == 0) ports_.released_.notify_all();
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  explicit operator bool() const { return entry_ != nullptr; }
  Entry& entry() const { return *entry_; }
  std::uint64_t since() const { return since_; }
  bool stopped() const { return stop_.stop_requested(); }

 private:
  struct Waker {
    int abortFd;
    void operator()() const noexcept { wake(abortFd); }
  };
  PosixPorts& ports_;
  std::stop_token stop_;
  Entry* entry_ = nullptr;
  std::uint64_t since_ = 0;
  std::optional<std::stop_callback<Waker>> wakeOnStop_;
};

PosixPorts::PosixPorts(PortMap map, std::string lockDir, std::string sysfsTty, UartIo& uartIo)
    : map_(std::move(map)), lockDir_(std::move(lockDir)), sysfsTty_(std::move(sysfsTty)), uartIo_(uartIo) {}

PosixPorts::~PosixPorts() {
  std::vector<Handle> open;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [h, e] : entries_) open.push_back(h);
  }
  for (Handle h : open) close(h);
}

std::string PosixPorts::devicePath(const std::string& name) const {
  std::lock_guard lock(mapMutex_);
  return map_.device(name);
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
  std::lock_guard lock(mutex_);
  const Handle h = nextHandle_++;
  entries_.emplace(h, std::move(entry));
  return h;
}

PortRefusal PosixPorts::heldByProcess(pid_t pid) {
  // Another part of this process: no other program to name.
  if (pid == ::getpid()) return refusalOf(EBUSY);
  return {EBUSY, Holder::Process, pid, processName(pid), {}};
}

PortRefusal PosixPorts::checkPath(const std::string& path, Checked& found) {
  if (path.empty()) return refusalOf(ENOENT);
  // Lock files and other openers name the device itself, never a link to it.
  char device[PATH_MAX];
  if (::realpath(path.c_str(), device) == nullptr || ::stat(device, &found.node) != 0) {
    // A path the user mapped is named, so that a typo in it shows; a
    // system device that went is simply absent.
    PortRefusal why = refusalOf(errno);
    std::lock_guard lock(mapMutex_);
    if (!map_.followsSystem()) why.path = path;
    return why;
  }
  if (!S_ISCHR(found.node.st_mode)) return refusalOf(ENOTTY);
  // Decided by the number alone: these are never opened, not even to look.
  if (notASerialLine(found.node.st_rdev)) return {ENOTTY, Holder::NotSerial, 0, {}, path};
  found.device = device;
  return {};
}

PortRefusal PosixPorts::openDevice(const std::string& path, Entry& e, const Openers* openers) {
  Checked found;
  if (PortRefusal why = checkPath(path, found); why.error != 0) return why;
  e.path = path;
  const std::string& device = found.device;
  struct stat st = found.node;
  // Before the device is opened: a program that announced it by a lock file
  // may not have opened it yet.
  if (PortRefusal why = e.lock.acquire(lockDir_, device); why.error != 0) return why;
  if (beforeOpen_) beforeOpen_();

  const int fd = openChecked(device);
  const int openError = fd < 0 ? errno : 0;
  {
    std::lock_guard lock(mutex_);
    ++deviceOpens_;
    // Known from now on: a device that opened, or whose open told what is
    // wrong with the device itself. One the user may not open is tried
    // again, once the user may, as a new one.
    if (fd >= 0 || openError == EIO || openError == ENXIO || openError == ENODEV) {
      known_[device] = {st.st_rdev, openError};
    }
  }
  if (fd < 0) {
    e.lock.release();
    return refusalOf(openError);
  }
  bool exclusive = false;
  auto undo = [&](PortRefusal why) {
    if (exclusive) term::setExclusive(fd, false);
    if (e.abortFd >= 0) ::close(e.abortFd);
    e.abortFd = -1;
    ::close(fd);
    e.lock.release();
    return why;
  };
  const auto deviceFault = [&](int err) {
    std::lock_guard lock(mutex_);
    known_[device].deviceError = err;
    return undo(refusalOf(err));
  };

  // Everything that can refuse the port comes before the first change to it.
  const dev_t checked = st.st_rdev;
  if (::fstat(fd, &st) != 0) return undo(refusalOf(errno));
  // The lock and the other openers were worked out for the device checked;
  // the name must still stand for it, and the descriptor be on it.
  struct stat named {};
  if (st.st_rdev != checked || ::stat(path.c_str(), &named) != 0 || named.st_rdev != checked) {
    return undo({EAGAIN, Holder::Changed, 0, {}, path});
  }
  if (int err = term::save(fd, e.saved)) return deviceFault(err);  // ENOTTY for a non-terminal
  // flock binds root too, which TIOCEXCL does not.
  int r = 0;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    if (errno != EWOULDBLOCK) return undo(refusalOf(errno));
    const pid_t holder = flockHolder(st.st_dev, st.st_ino);
    return undo(holder != 0 ? heldByProcess(holder) : refusalOf(EBUSY));
  }
  bool already = false;
  if (int err = term::isExclusive(fd, already)) return undo(refusalOf(err));
  // Only root's open passes another program's TIOCEXCL; that program keeps it.
  if (already) return undo(refusalOf(EBUSY));
  if (int err = term::setExclusive(fd, true)) return undo(refusalOf(err));
  exclusive = true;
  // Looked at once TIOCEXCL is on, so that nobody but root can open the
  // device between this look and our use of it.
  pid_t opener = 0;
  if (openers == nullptr) {
    opener = openerOf(st.st_rdev);
  } else if (const auto it = openers->find(st.st_rdev); it != openers->end()) {
    opener = it->second;
  }
  if (opener != 0) return undo(heldByProcess(opener));
  e.abortFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (e.abortFd < 0) return undo(refusalOf(errno));
  if (int err = term::makeRaw(fd, e.saved)) return undo(refusalOf(err));
  e.fd = fd;
  e.pty = isPtySlave(st.st_rdev);
  e.device = device;
  e.stop = adapterStopFor(identityOf(device));
  return {};
}

std::optional<PortRefusal> PosixPorts::recheck(const std::string& path, const Openers& openers) {
  Checked found;
  // Refused on the path alone (missing, no device, not a serial line): an
  // open would stop there as well, before it opened anything.
  if (PortRefusal why = checkPath(path, found); why.error != 0) return why;
  int deviceError = 0;
  {
    std::lock_guard lock(mutex_);
    const auto it = known_.find(found.device);
    if (it == known_.end() || it->second.rdev != found.node.st_rdev) return std::nullopt;
    deviceError = it->second.deviceError;
  }
  if (::access(found.device.c_str(), R_OK | W_OK) != 0) return refusalOf(errno);
  // What is wrong with the device itself comes before who else has it, as
  // in an open.
  if (deviceError != 0) return refusalOf(deviceError);
  if (PortRefusal lock = lockHolder(lockDir_, found.device); lock.error != 0) return lock;
  if (const auto it = openers.find(found.node.st_rdev); it != openers.end()) return heldByProcess(it->second);
  if (const pid_t holder = flockHolder(found.node.st_dev, found.node.st_ino)) return heldByProcess(holder);
  return PortRefusal{};
}

bool PosixPorts::close(Handle h) {
  std::unique_ptr<Entry> entry;
  {
    std::unique_lock lock(mutex_);
    auto it = entries_.find(h);
    if (it == entries_.end() || it->second->closing) return false;
    Entry& e = *it->second;
    e.closing = true;
    signalAbort(e);
    released_.wait(lock, [&e] { return e.inFlight == 0; });
    entry = std::move(it->second);
    entries_.erase(it);
  }
  release(*entry, true);
  return true;
}

void PosixPorts::release(Entry& e, bool ending) {
  // Output held by flow control would make the kernel's close wait for it
  // (up to 30 s on a serial port): it goes first. A pseudo-terminal's close
  // never waits, and what its flush would discard is no output of ours but
  // what the far end has not read yet.
  if (!e.pty) term::flushOutput(e.fd);
  if (e.divisor != 0) letFifoEmpty(e);
  const AdapterStop stop = ending && e.maySend ? e.stop : AdapterStop{};
  if (stop.reopenAtRateZero) {
    // Rate 0 drops DTR and RTS and, unlike the saved rate, keeps them down
    // through the next open; the chip's buffer still goes out at the rate
    // it has until that open's reset.
    term::restoreAtRateZero(e.fd, e.saved);
  } else {
    // The former rate before the driver's record: the latch then goes from
    // the divisor to that rate's, where the record first would load 38400's
    // on the way. A record in force that names 38400 loads our divisor
    // again, which changes nothing on the line.
    term::restore(e.fd, e.saved);
  }
  if (e.uartFound && e.divisor != 0) uartIo_.write(e.fd, *e.uartFound);
  // The device keeps TIOCEXCL while any descriptor is open on it, so it is
  // lifted before this one goes; the flock ends with the descriptor.
  term::setExclusive(e.fd, false);
  ::close(e.abortFd);
  if (stop.cutDrain) {
    // Else the close waits for the chip to send its buffer: seconds at
    // slow rates, with the caller (the window's Stop) frozen meanwhile.
    closeWithoutDrain(e.fd);
  } else {
    ::close(e.fd);
  }
  // Still under our lock file, so no other program takes the device between
  // the two opens.
  if (stop.reopenAtRateZero) resetChip(e.device);
  // Last: with the lock gone another program may take the device.
  e.lock.release();
}

void PosixPorts::resetChip(const std::string& device) {
  const int fd = openChecked(device);
  // Refused (the device went, another program took it): nothing to reset.
  if (fd < 0) return;
  // The chip is empty now; its transfers are gone with the first close.
  closeWithoutDrain(fd);
}

void PosixPorts::letFifoEmpty(const Entry& e) {
  // A purge leaves the UART's FIFO as it is: its frames go out at the rate
  // they were meant for where that takes little time. At slow rates a
  // close does not wait for them.
  const std::chrono::nanoseconds fifoTime =
      framesLineTime(transmitBufferBytes(identityOf(e.device)), static_cast<double>(kDivisorBase) / e.divisor);
  if (fifoTime > kFifoWaitLimit) return;
  const auto until = Clock::now() + fifoTime + kTxEmptyPoll;
  bool empty = false;
  while (term::transmitterEmpty(e.fd, empty) == 0 && !empty && Clock::now() < until) {
    std::this_thread::sleep_for(kTxEmptyPoll);
  }
}

bool PosixPorts::getSettings(Handle h, PortSettings& out) {
  Call call(*this, h);
  if (!call || term::readSettings(call.entry().fd, out) != 0) return false;
  const Entry& e = call.entry();
  // Set by the latch, the port's own rate is the one that loads it.
  if (e.divisor != 0 && out.baudRate == e.wireRate) {
    out.baudRate = kDivisorBase / e.divisor;
    out.divisor = e.divisor;
  }
  return true;
}

bool PosixPorts::setSettings(Handle h, const PortSettings& settings) {
  Call call(*this, h);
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
  if (wanted != 0 && !withinReach(rateMade(identityOf(e.device), settings.baudRate), wanted)) return false;
  PortSettings plain = settings;
  plain.divisor = 0;
  // Leaving the latch: the driver's record goes back as open found it, and
  // comes back once more if the port refuses the new settings.
  const bool leaving = e.divisor != 0;
  if (leaving && !putUart(e, *e.uartFound)) return false;
  const auto reached = [wanted](std::uint32_t applied) {
    return withinReach({MadeRate::Kind::Made, static_cast<double>(applied)}, wanted);
  };
  if (term::writeSettings(e.fd, plain, reached) == 0) {
    e.divisor = 0;
    return true;
  }
  if (leaving) putUart(e, e.uartNow);
  return false;
}

bool PosixPorts::escape(Handle h, LineFunction f) {
  Call call(*this, h);
  return call && term::setLine(call.entry().fd, f) == 0;
}

bool PosixPorts::setEventMask(Handle h, unsigned mask) {
  Call call(*this, h);
  if (!call) return false;
  std::lock_guard lock(mutex_);
  call.entry().eventMask = mask;
  return true;
}

bool PosixPorts::waitEvent(Handle h, unsigned& events, std::stop_token stop) {
  events = 0;
  Call call(*this, h, std::move(stop));
  if (!call) return false;
  Entry& e = call.entry();
  {
    std::lock_guard lock(mutex_);
    if ((e.eventMask & kEventTxEmpty) == 0) return false;
  }
  for (;;) {
    if (ended(call)) return false;
    const bool charSent = sendPendingChar(e);
    std::uint32_t queued = 0;
    bool sent = false;
    if (!outputSent(e, queued, sent)) return false;
    // An abort that clears the output also empties it: the wait must report
    // the abort, not the emptiness the clear made.
    if (charSent && sent && !ended(call)) {
      // Past the device's own buffer too (outputSent): a close now has
      // nothing left to end.
      e.maySend = false;
      events = kEventTxEmpty;
      return true;
    }
    if (pollPort(call, 0, kTxEmptyPoll) != Wake::Ready) return false;
  }
}

bool PosixPorts::outputSent(Entry& e, std::uint32_t& queued, bool& sent) {
  if (int err = term::outputQueue(e.fd, queued)) {
    e.failure = err;
    return false;
  }
  if (e.pty) {
    // A pseudo-terminal reports no queue; that the far side has room again
    // is the best sign it has taken the bytes.
    pollfd p{e.fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    sent = (p.revents & POLLOUT) != 0;
    return true;
  }
  // The shift register only matters once the queue is empty. Drivers that
  // do not report it (USB adapters) refuse TIOCSERGETLSR: their queue is all
  // there is to go by.
  bool shiftEmpty = true;
  if (queued == 0 && term::transmitterEmpty(e.fd, shiftEmpty) != 0) shiftEmpty = true;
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
    std::lock_guard lock(mutex_);
    if (e.transmitterDue) return now >= *e.transmitterDue;
  }
  PortSettings line;
  double baud = 0;
  if (e.divisor != 0) {
    baud = static_cast<double>(kDivisorBase) / e.divisor;
  } else if (term::readSettings(e.fd, line) == 0) {
    baud = line.baudRate;
  }
  const auto due = now + framesLineTime(transmitBufferBytes(identityOf(e.device)), baud) + kTransmitterMargin;
  std::lock_guard lock(mutex_);
  if (!e.transmitterDue) e.transmitterDue = due;
  return now >= *e.transmitterDue;
}

void PosixPorts::forgetDrain(Entry& e) {
  std::lock_guard lock(mutex_);
  e.transmitterDue.reset();
}

bool PosixPorts::purge(Handle h, unsigned flags) {
  Call call(*this, h);
  if (!call) return false;
  Entry& e = call.entry();
  if ((flags & kPurgeTxAbort) != 0) {
    std::lock_guard lock(mutex_);
    signalAbort(e);
  }
  if ((flags & kPurgeTxClear) != 0) {
    {
      std::lock_guard lock(mutex_);
      e.charPending = false;
    }
    if (term::flushOutput(e.fd) != 0) return false;
  }
  return true;
}

bool PosixPorts::write(Handle h, const std::uint8_t* data, std::uint32_t count,
                       std::atomic<std::uint32_t>& written, std::stop_token stop) {
  written.store(0);
  Call call(*this, h, std::move(stop));
  if (!call) return false;
  if (count != 0 && data == nullptr) return false;
  Entry& e = call.entry();
  if (count != 0) {
    forgetDrain(e);
    e.maySend = true;
  }
  std::uint32_t done = 0;
  while (done < count) {
    if (ended(call)) return false;
    const ssize_t n = ::write(e.fd, data + done, count - done);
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
  Call call(*this, h, std::move(stop));
  if (!call) return false;
  for (;;) {
    if (ended(call)) return false;
    const auto left = std::clamp<std::chrono::nanoseconds>(until - Clock::now(),
                                                           std::chrono::nanoseconds::zero(), kRecheck);
    // No events asked for: poll reports a hang-up or an error all the same.
    if (pollPort(call, 0, left) != Wake::Ready) return false;
    if (Clock::now() >= until) return true;
  }
}

bool PosixPorts::transmitChar(Handle h, std::uint8_t byte) {
  Call call(*this, h);
  if (!call) return false;
  Entry& e = call.entry();
  std::lock_guard lock(mutex_);
  if (e.charPending) return false;
  e.transmitterDue.reset();
  e.maySend = true;
  for (;;) {
    const ssize_t n = ::write(e.fd, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    e.charPending = true;
    e.pendingChar = byte;
    return true;
  }
}

bool PosixPorts::sendPendingChar(Entry& e) {
  std::lock_guard lock(mutex_);
  if (!e.charPending) return true;
  ssize_t n = -1;
  do {
    n = ::write(e.fd, &e.pendingChar, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) e.charPending = false;
  return !e.charPending;
}

bool PosixPorts::status(Handle h, PortStatus& out) {
  Call call(*this, h);
  if (!call) return false;
  Entry& e = call.entry();
  out.txCharWaiting = !sendPendingChar(e);
  out.queueReported = !e.pty;
  bool sent = false;
  if (!outputSent(e, out.outQueue, sent)) return false;
  out.txEmpty = sent && !out.txCharWaiting;
  return true;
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
    std::lock_guard lock(mapMutex_);
    if (map_.followsSystem()) map_.follow(serialDevicePaths(sysfsTty_));
  }
  {
    // Devices may have come or gone behind the paths: they are read anew.
    std::lock_guard lock(mutex_);
    identities_.clear();
  }
  // A program that opens a port between this look and the probe's open is
  // missed, as it would be a moment later; a real open looks again itself.
  const Openers openers = devicesOpenedElsewhere();
  std::vector<PortRefusal> reasons;
  for (const std::string& name : names) {
    const std::string path = devicePath(name);
    if (std::optional<PortRefusal> known = recheck(path, openers)) {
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

bool PosixPorts::present(Handle h) {
  Call call(*this, h);
  if (!call) return false;
  const Entry& e = call.entry();
  struct stat now {};
  struct stat opened {};
  if (::stat(e.path.c_str(), &now) != 0 || ::fstat(e.fd, &opened) != 0) return false;
  if (!S_ISCHR(now.st_mode) || now.st_rdev != opened.st_rdev) return false;
  // An adapter pulled and put back may bring a new node for the same
  // device number; the descriptor on the old one has hung up.
  pollfd p{e.fd, 0, 0};
  return ::poll(&p, 1, 0) >= 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

int PosixPorts::deviceOpens() const {
  std::lock_guard lock(mutex_);
  return deviceOpens_;
}

int PosixPorts::failure(Handle h) {
  Call call(*this, h);
  return call ? call.entry().failure.load() : 0;
}

int PosixPorts::callsInProgress(Handle h) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(h);
  return it == entries_.end() ? 0 : it->second->inFlight;
}

PosixPorts::Wake PosixPorts::pollPort(const Call& call, short events,
                                      std::chrono::nanoseconds timeout) {
  Entry& e = call.entry();
  pollfd fds[2] = {{e.fd, events, 0}, {e.abortFd, POLLIN, 0}};
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  const timespec ts{static_cast<time_t>(secs.count()),
                    static_cast<long>((timeout - secs).count())};
  if (::ppoll(fds, 2, &ts, nullptr) < 0 && errno != EINTR) {
    e.failure = errno;
    return Wake::Failed;
  }
  if (call.stopped()) return Wake::Ended;
  std::lock_guard lock(mutex_);
  if (e.aborts != call.since()) return Wake::Ended;
  if ((fds[1].revents & POLLIN) != 0) {
    // Left by an abort that came before this call began, or by another
    // call's stop: clear it, or every later poll would return at once.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(e.abortFd, &count, sizeof count);
  }
  // The far end gone (a pseudo-terminal's master closed) will not come back.
  if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    e.failure = EIO;  // what a read or write of a hung-up terminal gives
    return Wake::Failed;
  }
  return Wake::Ready;
}

bool PosixPorts::ended(const Call& call) {
  if (call.stopped()) return true;
  std::lock_guard lock(mutex_);
  return call.entry().aborts != call.since();
}

void PosixPorts::signalAbort(Entry& e) {
  ++e.aborts;
  wake(e.abortFd);
}

}  // namespace talmir::platform
