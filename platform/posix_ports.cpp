#include "platform/posix_ports.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/sysfs_scan.h"
#include "platform/termios2.h"

namespace talmir::platform {
namespace {

// A waiting call wakes on the abort eventfd; these bounds only matter when
// another call of the same port has consumed that wake-up, and for the
// transmitter, which can only be polled.
constexpr int kWriteRecheckMs = 20;
constexpr int kTxEmptyPollMs = 2;

thread_local int tlsError = 0;

// Every failure goes through here, right after the call that failed.
bool fail(int err) {
  tlsError = err;
  return false;
}

}  // namespace

class PosixPorts::Call {
 public:
  Call(PosixPorts& ports, Handle h) : ports_(ports) {
    std::lock_guard lock(ports_.mutex_);
    auto it = ports_.entries_.find(h);
    if (it == ports_.entries_.end() || it->second->closing) {
      fail(EBADF);
      return;
    }
    entry_ = it->second.get();
    ++entry_->inFlight;
    since_ = entry_->aborts;
  }
  ~Call() {
    if (entry_ == nullptr) return;
    std::lock_guard lock(ports_.mutex_);
    if (--entry_->inFlight == 0) ports_.released_.notify_all();
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  explicit operator bool() const { return entry_ != nullptr; }
  Entry& entry() const { return *entry_; }
  std::uint64_t since() const { return since_; }

 private:
  PosixPorts& ports_;
  Entry* entry_ = nullptr;
  std::uint64_t since_ = 0;
};

PosixPorts::PosixPorts(PortMap map, std::string sysfsTty)
    : map_(std::move(map)), sysfsTty_(std::move(sysfsTty)) {}

PosixPorts::~PosixPorts() {
  std::vector<Handle> open;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [h, e] : entries_) open.push_back(h);
  }
  for (Handle h : open) close(h);
}

Handle PosixPorts::open(const std::string& name) {
  const std::string path = map_.device(name);
  if (path.empty()) {
    fail(ENOENT);
    return kNoHandle;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fail(errno);
    return kNoHandle;
  }
  int abortFd = -1;
  bool exclusive = false;
  auto undo = [&](int err) {
    if (exclusive) term::setExclusive(fd, false);
    if (abortFd >= 0) ::close(abortFd);
    ::close(fd);
    fail(err);
    return kNoHandle;
  };

  struct stat st {};
  if (::fstat(fd, &st) != 0) return undo(errno);
  if (!S_ISCHR(st.st_mode) || ::isatty(fd) == 0) return undo(ENOTTY);
  if (int e = term::probe(fd)) return undo(e);
  abortFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (abortFd < 0) return undo(errno);
  // flock binds root too, which TIOCEXCL does not.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return undo(errno);
  if (int e = term::setExclusive(fd, true)) return undo(e);
  exclusive = true;
  if (int e = term::makeRaw(fd)) return undo(e);

  auto entry = std::make_unique<Entry>();
  entry->fd = fd;
  entry->abortFd = abortFd;
  std::lock_guard lock(mutex_);
  const Handle h = nextHandle_++;
  entries_.emplace(h, std::move(entry));
  return h;
}

bool PosixPorts::close(Handle h) {
  std::unique_ptr<Entry> entry;
  {
    std::unique_lock lock(mutex_);
    auto it = entries_.find(h);
    if (it == entries_.end() || it->second->closing) return fail(EBADF);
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
  // The device keeps TIOCEXCL while any descriptor is open on it, so it is
  // lifted before this one goes; the flock ends with the descriptor.
  term::setExclusive(e.fd, false);
  ::close(e.abortFd);
  ::close(e.fd);
}

bool PosixPorts::getSettings(Handle h, PortSettings& out) {
  Call call(*this, h);
  if (!call) return false;
  if (int e = term::readSettings(call.entry().fd, out)) return fail(e);
  return true;
}

bool PosixPorts::setSettings(Handle h, const PortSettings& settings) {
  Call call(*this, h);
  if (!call) return false;
  if (int e = term::writeSettings(call.entry().fd, settings)) return fail(e);
  return true;
}

bool PosixPorts::escape(Handle h, LineFunction f) {
  Call call(*this, h);
  if (!call) return false;
  if (int e = term::setLine(call.entry().fd, f)) return fail(e);
  return true;
}

bool PosixPorts::setEventMask(Handle h, unsigned mask) {
  Call call(*this, h);
  if (!call) return false;
  std::lock_guard lock(mutex_);
  call.entry().eventMask = mask;
  return true;
}

bool PosixPorts::waitEvent(Handle h, unsigned& events) {
  events = 0;
  Call call(*this, h);
  if (!call) return false;
  Entry& e = call.entry();
  {
    std::lock_guard lock(mutex_);
    if ((e.eventMask & kEventTxEmpty) == 0) return fail(EINVAL);
  }
  for (;;) {
    if (aborted(e, call.since())) return fail(ECANCELED);
    // An abort that clears the output also empties it: the wait must report
    // the abort, not the emptiness the clear made.
    if (transmitterEmpty(e) && !aborted(e, call.since())) {
      events = kEventTxEmpty;
      return true;
    }
    if (tlsError != 0) return false;
    switch (pollPort(e, 0, call.since(), kTxEmptyPollMs)) {
      case Wake::Aborted: return fail(ECANCELED);
      case Wake::Failed: return false;
      case Wake::Ready: break;
    }
  }
}

bool PosixPorts::transmitterEmpty(Entry& e) {
  tlsError = 0;
  if (!sendPendingChar(e)) return false;
  std::uint32_t queued = 0;
  if (int err = term::outputQueue(e.fd, queued)) return fail(err);
  if (queued != 0) return false;
  bool shiftEmpty = true;
  if (term::transmitterEmpty(e.fd, shiftEmpty) == 0 && !shiftEmpty) return false;
  // A pseudo-terminal reports no queue; that the far side has room again is
  // the best sign it has taken the bytes.
  pollfd p{e.fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0;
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
    if (int err = term::flushOutput(e.fd)) return fail(err);
  }
  return true;
}

bool PosixPorts::write(Handle h, const std::uint8_t* data, std::uint32_t count,
                       std::uint32_t& written) {
  written = 0;
  Call call(*this, h);
  if (!call) return false;
  if (count != 0 && data == nullptr) return fail(EINVAL);
  Entry& e = call.entry();
  while (written < count) {
    if (aborted(e, call.since())) return fail(ECANCELED);
    const ssize_t n = ::write(e.fd, data + written, count - written);
    if (n > 0) {
      written += static_cast<std::uint32_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return fail(errno);
    switch (pollPort(e, POLLOUT, call.since(), kWriteRecheckMs)) {
      case Wake::Aborted: return fail(ECANCELED);
      case Wake::Failed: return false;
      case Wake::Ready: break;
    }
  }
  return true;
}

bool PosixPorts::transmitChar(Handle h, std::uint8_t byte) {
  Call call(*this, h);
  if (!call) return false;
  Entry& e = call.entry();
  std::lock_guard lock(mutex_);
  if (e.charPending) return fail(EBUSY);
  for (;;) {
    const ssize_t n = ::write(e.fd, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return fail(errno);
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
  if (int err = term::outputQueue(e.fd, out.outQueue)) return fail(err);
  return true;
}

std::string PosixPorts::describe(const std::string& name) {
  const std::string path = map_.device(name);
  return path.empty() ? std::string() : describeDevice(sysfsTty_, path);
}

int PosixPorts::callsInProgress(Handle h) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(h);
  return it == entries_.end() ? 0 : it->second->inFlight;
}

int PosixPorts::lastError() { return tlsError; }

std::string PosixPorts::lastErrorText() {
  return std::error_code(tlsError, std::generic_category()).message();
}

PosixPorts::Wake PosixPorts::pollPort(Entry& e, short events, std::uint64_t since,
                                      int timeoutMs) {
  pollfd fds[2] = {{e.fd, events, 0}, {e.abortFd, POLLIN, 0}};
  if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) {
    fail(errno);
    return Wake::Failed;
  }
  std::lock_guard lock(mutex_);
  if (e.aborts != since) return Wake::Aborted;
  if ((fds[1].revents & POLLIN) != 0) {
    // Left by an abort that came before this call began: clear it, or every
    // later poll would return at once.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(e.abortFd, &count, sizeof count);
  }
  // The far end gone (a pseudo-terminal's master closed) will not come back.
  if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    fail(EIO);
    return Wake::Failed;
  }
  return Wake::Ready;
}

bool PosixPorts::aborted(const Entry& e, std::uint64_t since) {
  std::lock_guard lock(mutex_);
  return e.aborts != since;
}

void PosixPorts::signalAbort(Entry& e) {
  ++e.aborts;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(e.abortFd, &one, sizeof one);
}

}  // namespace talmir::platform
