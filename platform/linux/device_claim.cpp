#include "platform/linux/device_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/linux/interrupted_call.h"
#include "platform/linux/other_openers.h"
#include "platform/linux/terminal_kind.h"

namespace talmir::platform {

int openChecked(const std::string& device) {
  int fd = -1;
  do {
    fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void DeviceClaim::end(bool cutDrain, const std::function<void()>& whileLocked) {
  if (fd_ >= 0) {
    // The device keeps TIOCEXCL while any descriptor is open on it, so it is
    // lifted before this one goes; the flock ends with the descriptor.
    if (exclusive_) term::setExclusive(fd_, false);
    if (cutDrain) {
      closeWithoutDrain(fd_);
    } else {
      ::close(fd_);
    }
    fd_ = -1;
    exclusive_ = false;
  }
  if (whileLocked) whileLocked();
  // Last: with the lock gone another program may take the device.
  lock_.release();
}

PortRefusal DeviceClaims::heldByProcess(pid_t pid) {
  // Another part of this process: no other program to name.
  if (pid == ::getpid()) return refusalOf(EBUSY);
  return {EBUSY, Holder::Process, pid, processName(pid), {}};
}

PortRefusal DeviceClaims::checkPath(const std::string& path, bool namePath, Checked& found) {
  if (path.empty()) return refusalOf(ENOENT);
  // Lock files and other openers name the device itself, never a link to it.
  char device[PATH_MAX];
  if (::realpath(path.c_str(), device) == nullptr || ::stat(device, &found.node) != 0) {
    // A path the user mapped is named, so that a typo in it shows; a
    // system device that went is simply absent.
    PortRefusal why = refusalOf(errno);
    if (namePath) why.path = path;
    return why;
  }
  if (!S_ISCHR(found.node.st_mode)) return refusalOf(ENOTTY);
  // Decided by the number alone: these are never opened, not even to look.
  if (notASerialLine(found.node.st_rdev)) return {ENOTTY, Holder::NotSerial, 0, {}, path};
  found.device = device;
  return {};
}

void DeviceClaims::remember(const std::string& device, dev_t rdev, int error) {
  const std::lock_guard lock(mutex_);
  known_[device] = {rdev, error};
}

PortRefusal DeviceClaims::claim(const std::string& path, bool namePath, DeviceClaim& claim,
                                const Openers* openers) {
  Checked found;
  if (PortRefusal why = checkPath(path, namePath, found); why.error != 0) return why;
  // Before the device is opened: a program that announced it by a lock file
  // may not have opened it yet.
  if (PortRefusal why = claim.lock_.acquire(lockDir_, found.device); why.error != 0) return why;
  if (beforeOpen_) beforeOpen_();

  const int fd = openChecked(found.device);
  const int openError = fd < 0 ? errno : 0;
  {
    const std::lock_guard lock(mutex_);
    ++deviceOpens_;
  }
  // Known from now on: a device that opened, or whose open told what is
  // wrong with the device itself. One the user may not open is tried
  // again, once the user may, as a new one.
  if (fd >= 0 || openError == EIO || openError == ENXIO || openError == ENODEV) {
    remember(found.device, found.node.st_rdev, openError);
  }
  if (fd < 0) {
    claim.lock_.release();
    return refusalOf(openError);
  }
  claim.fd_ = fd;
  claim.device_ = found.device;
  PortRefusal why = secure(path, found, claim, openers);
  if (why.error != 0) claim.end();
  return why;
}

PortRefusal DeviceClaims::secure(const std::string& path, const Checked& found, DeviceClaim& claim,
                                 const Openers* openers) {
  // Everything that can refuse the port comes before the first change to it.
  const int fd = claim.fd_;
  const dev_t checked = found.node.st_rdev;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refusalOf(errno);
  // The lock and the other openers were worked out for the device checked;
  // the name must still stand for it, and the descriptor be on it.
  struct stat named {};
  if (st.st_rdev != checked || ::stat(path.c_str(), &named) != 0 || named.st_rdev != checked) {
    return {EAGAIN, Holder::Changed, 0, {}, path};
  }
  if (int err = term::save(fd, claim.found_)) {  // ENOTTY for a non-terminal
    remember(found.device, checked, err);
    return refusalOf(err);
  }
  // flock binds root too, which TIOCEXCL does not.
  int r = 0;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    if (errno != EWOULDBLOCK) return refusalOf(errno);
    const pid_t holder = flockHolder(st.st_dev, st.st_ino);
    return holder != 0 ? heldByProcess(holder) : refusalOf(EBUSY);
  }
  bool already = false;
  if (int err = term::isExclusive(fd, already)) return refusalOf(err);
  // Only root's open passes another program's TIOCEXCL; that program keeps it.
  if (already) return refusalOf(EBUSY);
  if (int err = term::setExclusive(fd, true)) return refusalOf(err);
  claim.exclusive_ = true;
  // Looked at once TIOCEXCL is on, so that nobody but root can open the
  // device between this look and our use of it.
  pid_t opener = 0;
  if (openers == nullptr) {
    opener = openerOf(st.st_rdev);
  } else if (const auto it = openers->find(st.st_rdev); it != openers->end()) {
    opener = it->second;
  }
  if (opener != 0) return heldByProcess(opener);
  claim.rdev_ = st.st_rdev;
  return {};
}

std::optional<PortRefusal> DeviceClaims::recheck(const std::string& path, bool namePath, const Openers& openers) {
  Checked found;
  // Refused on the path alone (missing, no device, not a serial line): an
  // open would stop there as well, before it opened anything.
  if (PortRefusal why = checkPath(path, namePath, found); why.error != 0) return why;
  int deviceError = 0;
  {
    const std::lock_guard lock(mutex_);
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

int DeviceClaims::deviceOpens() const {
  const std::lock_guard lock(mutex_);
  return deviceOpens_;
}

}  // namespace talmir::platform
