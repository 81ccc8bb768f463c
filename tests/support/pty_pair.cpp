// The slave's settings are read with TCGETS2 here, which needs the kernel's
// own termios2 from <asm/termbits.h>; that header clashes with <termios.h>,
// so this file must not include the latter.
#include "tests/support/pty_pair.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace talmir::testsupport {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

termios2 readTermios(int fd) {
  termios2 t{};
  if (::ioctl(fd, TCGETS2, &t) != 0) fail("TCGETS2");
  return t;
}

std::vector<std::uint8_t> readSome(int fd, std::size_t count, std::chrono::milliseconds deadline) {
  std::vector<std::uint8_t> got;
  const auto end = std::chrono::steady_clock::now() + deadline;
  std::uint8_t chunk[4096];
  while (got.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    std::size_t want = std::min(sizeof chunk, count - got.size());
    ssize_t n = ::read(fd, chunk, want);
    if (n > 0) {
      got.insert(got.end(), chunk, chunk + n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    }
  }
  return got;
}

}  // namespace

PtyPair::PtyPair() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) fail("posix_openpt");
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    ::close(master_);
    fail("unlockpt");
  }
  char name[64];
  if (::ptsname_r(master_, name, sizeof name) != 0) {
    ::close(master_);
    fail("ptsname_r");
  }
  slavePath_ = name;
  keeper_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (keeper_ < 0) {
    ::close(master_);
    fail("open slave");
  }
  int flags = ::fcntl(master_, F_GETFL);
  ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
}

PtyPair::~PtyPair() {
  if (keeper_ >= 0) ::close(keeper_);
  if (master_ >= 0) ::close(master_);
}

std::vector<std::uint8_t> PtyPair::readMaster(std::size_t count,
                                              std::chrono::milliseconds deadline) const {
  return readSome(master_, count, deadline);
}

std::vector<std::uint8_t> PtyPair::readSlave(std::size_t count,
                                             std::chrono::milliseconds deadline) const {
  return readSome(keeper_, count, deadline);
}

std::uint32_t terminalBaud(int fd) { return readTermios(fd).c_ospeed; }

std::uint32_t PtyPair::masterBaud() const { return terminalBaud(master_); }

SlaveSettings PtyPair::slaveSettings() const {
  const termios2 t = readTermios(master_);
  SlaveSettings s;
  s.outputBaud = t.c_ospeed;
  s.inputBaud = t.c_ispeed;
  switch (t.c_cflag & CSIZE) {
    case CS5: s.dataBits = 5; break;
    case CS6: s.dataBits = 6; break;
    case CS7: s.dataBits = 7; break;
    default: s.dataBits = 8; break;
  }
  s.parityEnabled = (t.c_cflag & PARENB) != 0;
  s.parityOdd = (t.c_cflag & PARODD) != 0;
  s.parityStick = (t.c_cflag & CMSPAR) != 0;
  s.parityCheck = (t.c_iflag & INPCK) != 0;
  s.twoStopBits = (t.c_cflag & CSTOPB) != 0;
  s.outputProcessing = (t.c_oflag & OPOST) != 0;
  s.canonical = (t.c_lflag & ICANON) != 0;
  s.echo = (t.c_lflag & ECHO) != 0;
  s.local = (t.c_cflag & CLOCAL) != 0;
  s.receiver = (t.c_cflag & CREAD) != 0;
  s.xonOutput = (t.c_iflag & IXON) != 0;
  s.xonInput = (t.c_iflag & IXOFF) != 0;
  s.xonAny = (t.c_iflag & IXANY) != 0;
  s.hardwareFlow = (t.c_cflag & CRTSCTS) != 0;
  return s;
}

void PtyPair::setSlave(std::uint32_t baud, int dataBits, bool parityEven,
                       bool twoStopBits) const {
  termios2 t = readTermios(keeper_);
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  t.c_cflag |= BOTHER;
  t.c_ospeed = t.c_ispeed = baud;
  switch (dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  if (parityEven) t.c_cflag |= PARENB;
  if (twoStopBits) t.c_cflag |= CSTOPB;
  if (::ioctl(keeper_, TCSETS2, &t) != 0) fail("TCSETS2");
}

TermiosState PtyPair::termiosState() const {
  const termios2 t = readTermios(master_);
  return TermiosState{t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, t.c_line,
                      std::vector<std::uint8_t>(std::begin(t.c_cc), std::end(t.c_cc)),
                      t.c_ispeed, t.c_ospeed};
}

void PtyPair::cookSlave(std::uint32_t baud, bool hardwareFlow) const {
  termios2 t = readTermios(keeper_);
  t.c_iflag |= ICRNL | IXON | IXOFF | IXANY;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ECHO | ECHOE | ECHOK | ICANON | ISIG | IEXTEN;
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD | CRTSCTS | CLOCAL);
  t.c_cflag |= BOTHER | (hardwareFlow ? CRTSCTS : 0);
  t.c_ospeed = t.c_ispeed = baud;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 5;
  if (::ioctl(keeper_, TCSETS2, &t) != 0) fail("TCSETS2");
}

bool PtyPair::slaveExclusive() const {
  int on = 0;
  if (::ioctl(keeper_, TIOCGEXCL, &on) != 0) fail("TIOCGEXCL");
  return on != 0;
}

void PtyPair::releaseSlave() {
  ::close(keeper_);
  keeper_ = -1;
}

void PtyPair::hangUp() {
  ::close(master_);
  master_ = -1;
}

void PtyPair::stopOutput() const {
  if (::ioctl(keeper_, TCXONC, TCOOFF) != 0) throw std::runtime_error(std::string("TCXONC: ") + std::strerror(errno));
}

std::size_t PtyPair::fillBuffer() const {
  // The pty moves bytes to the master's side in the background, which can
  // make room again just after a write was refused; so write until the slave
  // stays unwritable for a while.
  const std::vector<std::uint8_t> filler(4096, 0x00);
  std::size_t total = 0;
  for (;;) {
    ssize_t n = ::write(keeper_, filler.data(), filler.size());
    if (n > 0) {
      total += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) fail("fill write");
    pollfd p{keeper_, POLLOUT, 0};
    if (::poll(&p, 1, 200) <= 0) break;
  }
  return total;
}

}  // namespace talmir::testsupport
