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
#include <vector>

#include "platform/linux/other_openers.h"
#include "platform/linux/sysfs_scan.h"

namespace talmir::platform {
namespace {

namespace fs = std::filesystem;

// A waiting call wakes on the abort eventfd; these bounds only matter when
// another call of the same port has consumed that wake-up, and for the
// transmitter, which can only be polled.
constexpr std::chrono::nanoseconds kRecheck = std::chrono::milliseconds(20);
constexpr std::chrono::nanoseconds kTxEmptyPoll = std::chrono::milliseconds(2);

// Unix98 pseudo-terminal slaves have majors 136..143.
bool isPtySlave(dev_t rdev) { return major(rdev) >= 136 && major(rdev) <= 143; }

void wake(int abortFd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(abortFd, &one, sizeof one);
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
  auto entry = std::make_unique<Entry>();
  error = openDevice(devicePath(name), *entry);
  if (error != 0) return kNoHandle;
  std::lock_guard lock(mutex_);
  const Handle h = nextHandle_++;
  entries_.emplace(h, std::move(entry));
  return h;
}

int PosixPorts::openDevice(const std::string& path, Entry& e, const std::set<dev_t>* openers) {
  if (path.empty()) return ENOENT;
  e.path = path;
  // Lock files and other openers name the device itself, never a link to it.
  char device[PATH_MAX];
  if (::realpath(path.c_str(), device) == nullptr) return errno;
  struct stat st {};
  if (::stat(device, &st) != 0) return errno;
  if (!S_ISCHR(st.st_mode)) return ENOTTY;
  // Before the device is opened: a program that announced it by a lock file
  // may not have opened it yet.
  if (int err = e.lock.acquire(lockDir_, device)) return err;

  int fd = -1;
  do {
    fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    e.lock.release();
    return err;
  }
  bool exclusive = false;
  auto undo = [&](int err) {
    if (exclusive) term::setExclusive(fd, false);
    if (e.abortFd >= 0) ::close(e.abortFd);
    e.abortFd = -1;
    ::close(fd);
    e.lock.release();
    return err;
  };

  // Everything that can refuse the port comes before the first change to it.
  if (::fstat(fd, &st) != 0) return undo(errno);
  if (int err = term::save(fd, e.saved)) return undo(err);  // ENOTTY for a non-terminal
  // flock binds root too, which TIOCEXCL does not.
  int r = 0;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return undo(errno == EWOULDBLOCK ? EBUSY : errno);
  bool already = false;
  if (int err = term::isExclusive(fd, already)) return undo(err);
  // Only root's open passes another program's TIOCEXCL; that program keeps it.
  if (already) return undo(EBUSY);
  if (int err = term::setExclusive(fd, true)) return undo(err);
  exclusive = true;
  // Looked at once TIOCEXCL is on, so that nobody but root can open the
  // device between this look and our use of it.
  const bool elsewhere = openers != nullptr ? openers->count(st.st_rdev) != 0 : openedElsewhere(st.st_rdev);
  if (elsewhere) return undo(EBUSY);
  e.abortFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (e.abortFd < 0) return undo(errno);
  if (int err = term::makeRaw(fd, e.saved)) return undo(err);
  e.fd = fd;
  e.pty = isPtySlave(st.st_rdev);
  e.device = device;
  return 0;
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
  release(*entry);
  return true;
}

void PosixPorts::release(Entry& e) {
  // Output held by flow control would make the kernel's close wait for it
  // (up to 30 s on a serial port): it goes first.
  term::flushOutput(e.fd);
  // The driver's record first: the terminal settings put back after it
  // then find the rate they had before.
  if (e.uartFound && e.divisor != 0) uartIo_.write(e.fd, *e.uartFound);
  term::restore(e.fd, e.saved);
  // The device keeps TIOCEXCL while any descriptor is open on it, so it is
  // lifted before this one goes; the flock ends with the descriptor.
  term::setExclusive(e.fd, false);
  ::close(e.abortFd);
  ::close(e.fd);
  // Last: with the lock gone another program may take the device.
  e.lock.release();
}

bool PosixPorts::getSettings(Handle h, PortSettings& out) {
  Call call(*this, h);
  if (!call || term::readSettings(call.entry().fd, out) != 0) return false;
  const Entry& e = call.entry();
  // Set by the latch, the port's own rate is the stand-in that selects it.
  if (e.divisor != 0 && out.baudRate == kCustomSpeedRate) {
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
  if (!withinReach(rateMade(identityOf(e.device), settings.baudRate), wanted)) return false;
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
      events = kEventTxEmpty;
      return true;
    }
    if (pollPort(call, 0, kTxEmptyPoll) != Wake::Ready) return false;
  }
}

bool PosixPorts::outputSent(const Entry& e, std::uint32_t& queued, bool& sent) {
  if (term::outputQueue(e.fd, queued) != 0) return false;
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
  sent = queued == 0 && shiftEmpty;
  return true;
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
    if (n < 0 && errno != EAGAIN) return false;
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
  const std::set<dev_t> openers = devicesOpenedElsewhere();
  std::vector<int> errors;
  for (const std::string& name : names) {
    Entry e;
    const int error = openDevice(devicePath(name), e, &openers);
    if (error == 0) release(e);
    errors.push_back(error);
  }
  return errors;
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
  if (::ppoll(fds, 2, &ts, nullptr) < 0 && errno != EINTR) return Wake::Failed;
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
  if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return Wake::Failed;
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
