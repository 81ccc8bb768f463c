#include "tests/support/port_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace talmir::testsupport {
namespace {

// Only async-signal-safe calls: the children run it between fork and _exit.
int openAs(const std::string& path, PortHolder::Kind kind) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  bool held = true;
  switch (kind) {
    case PortHolder::Kind::OtherDescription:
    case PortHolder::Kind::ChildProcess: held = ::flock(fd, LOCK_EX | LOCK_NB) == 0; break;
    case PortHolder::Kind::ExclusiveDescription: held = ::ioctl(fd, TIOCEXCL) == 0; break;
    case PortHolder::Kind::PlainChild: break;
  }
  if (!held) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Closes what the child inherited but the two pipe ends it needs: the
// test's other pseudo-terminals must not look held by it.
void closeInheritedBut(int a, int b) {
  const unsigned lo = static_cast<unsigned>(std::min(a, b));
  const unsigned hi = static_cast<unsigned>(std::max(a, b));
  if (lo > 3) ::close_range(3, lo - 1, 0);
  if (hi > lo + 1) ::close_range(lo + 1, hi - 1, 0);
  ::close_range(hi + 1, ~0U, 0);
}

}  // namespace

int PortHolder::pid() const { return pid_ > 0 ? pid_ : static_cast<int>(::getpid()); }

std::string PortHolder::Name(Kind kind) {
  switch (kind) {
    case Kind::OtherDescription: return "OtherDescription";
    case Kind::ExclusiveDescription: return "ExclusiveDescription";
    case Kind::ChildProcess: return "ChildProcess";
    case Kind::PlainChild: return "PlainChild";
  }
  return "?";
}

PortHolder::PortHolder(const std::string& path, Kind kind) : kind_(kind) {
  if (kind == Kind::OtherDescription || kind == Kind::ExclusiveDescription) {
    fd_ = openAs(path, kind);
    if (fd_ < 0) throw std::runtime_error("cannot hold " + path + ": " + std::strerror(errno));
    return;
  }
  int ready[2];
  int release[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (::pipe2(release, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    closeInheritedBut(ready[1], release[0]);
    const char ok = openAs(path, kind) >= 0 ? '1' : '0';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
    char any;
    while (::read(release[0], &any, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  char ok = '0';
  const ssize_t n = ::read(ready[0], &ok, 1);
  ::close(ready[0]);
  if (n != 1 || ok != '1') {
    ::close(release_);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("child cannot hold " + path);
  }
}

PortHolder::~PortHolder() {
  if (fd_ >= 0) {
    // The terminal keeps TIOCEXCL as long as any descriptor is open on it.
    if (kind_ == Kind::ExclusiveDescription) ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  if (pid_ > 0) {
    ::close(release_);
    ::waitpid(pid_, nullptr, 0);
  }
}

}  // namespace talmir::testsupport
