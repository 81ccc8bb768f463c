#include "tests/cli/far_end.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/support/pty_pair.h"

namespace talmir::clitest {

FarEnd::FarEnd(Reading reading) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  char name[64];
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0) {
    const std::string why = std::strerror(errno);
    if (master_ >= 0) ::close(master_);
    throw std::runtime_error("pseudo-terminal: " + why);
  }
  slavePath_ = name;
  if (reading == Reading::Now) startReading();
}

void FarEnd::startReading() {
  if (!reader_.joinable()) reader_ = std::thread([this] { Read(); });
}

FarEnd::~FarEnd() {
  if (master_ >= 0) hangUp();
}

void FarEnd::hangUp() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  ::close(master_);
  master_ = -1;
}

void FarEnd::Read() {
  std::uint8_t chunk[4096];
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 10);
    if (ready <= 0) continue;
    const ssize_t n = ::read(master_, chunk, sizeof chunk);
    if (n > 0) {
      const std::lock_guard lock(mutex_);
      received_.insert(received_.end(), chunk, chunk + n);
      arrived_.notify_all();
    } else if (n < 0 && errno == EIO) {
      // No slave is open (yet, or any more): nothing to read until one is.
      ::usleep(1000);
    }
  }
}

termios FarEnd::settings() const {
  termios t{};
  if (::tcgetattr(master_, &t) != 0) throw std::runtime_error(std::string("tcgetattr: ") + std::strerror(errno));
  return t;
}

std::uint32_t FarEnd::baud() const { return testsupport::terminalBaud(master_); }

std::vector<std::uint8_t> FarEnd::received() const {
  const std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::uint8_t> FarEnd::receivedOnceQuiet(std::chrono::milliseconds quiet,
                                                    std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_);
  for (;;) {
    const std::size_t before = received_.size();
    const bool more = arrived_.wait_for(lock, quiet, [&] { return received_.size() != before; });
    if (!more || std::chrono::steady_clock::now() >= end) return received_;
  }
}

bool FarEnd::awaitBytes(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, limit, [&] { return received_.size() >= count; });
}

}  // namespace talmir::clitest
