#include "tests/support/port_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace talmir::testsupport {
namespace {

int openLocked(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

PortHolder::PortHolder(const std::string& path, Kind kind) {
  if (kind == Kind::OtherDescription) {
    fd_ = openLocked(path);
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
    // Only async-signal-safe calls from here on.
    ::close(ready[0]);
    ::close(release[1]);
    const char ok = openLocked(path) >= 0 ? '1' : '0';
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
  if (fd_ >= 0) ::close(fd_);
  if (pid_ > 0) {
    ::close(release_);
    ::waitpid(pid_, nullptr, 0);
  }
}

}  // namespace talmir::testsupport
