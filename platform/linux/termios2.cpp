// The only file of the layer that sees the kernel's termios2; it must not
// include <termios.h>, whose struct termios and constants clash with it.
#include "platform/linux/termios2.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace talmir::platform::term {
namespace {

int result(int r) { return r == 0 ? 0 : errno; }

int get(int fd, termios2& t) { return result(::ioctl(fd, TCGETS2, &t)); }
int set(int fd, const termios2& t) { return result(::ioctl(fd, TCSETS2, &t)); }

tcflag_t sizeFlag(std::uint8_t byteSize) {
  switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

std::uint8_t byteSizeOf(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
  }
}

Parity parityOf(tcflag_t cflag) {
  if ((cflag & PARENB) == 0) return Parity::None;
  const bool odd = (cflag & PARODD) != 0;
  if ((cflag & CMSPAR) != 0) return odd ? Parity::Mark : Parity::Space;
  return odd ? Parity::Odd : Parity::Even;
}

tcflag_t parityFlags(Parity p) {
  switch (p) {
    case Parity::None: return 0;
    case Parity::Odd: return PARENB | PARODD;
    case Parity::Even: return PARENB;
    case Parity::Mark: return PARENB | PARODD | CMSPAR;
    case Parity::Space: return PARENB | CMSPAR;
  }
  return 0;
}

PortSettings settingsOf(const termios2& t) {
  PortSettings s;
  // The kernel keeps c_ospeed as the actual rate for every encoding, the
  // standard Bnnn ones included.
  s.baudRate = (t.c_cflag & CBAUD) == B0 ? 0 : t.c_ospeed;
  s.byteSize = byteSizeOf(t.c_cflag);
  s.parity = parityOf(t.c_cflag);
  s.parityCheck = (t.c_iflag & INPCK) != 0;
  s.stopBits = (t.c_cflag & CSTOPB) != 0 ? StopBits::Two : StopBits::One;
  return s;
}

}  // namespace

static_assert(sizeof(termios2) <= sizeof(Saved::bytes) && alignof(termios2) <= alignof(Saved));

int save(int fd, Saved& out) {
  termios2 t{};
  if (int e = get(fd, t)) return e;
  std::memcpy(out.bytes, &t, sizeof t);
  return 0;
}

int restore(int fd, const Saved& saved) {
  termios2 t{};
  std::memcpy(&t, saved.bytes, sizeof t);
  return set(fd, t);
}

int restoreAtRateZero(int fd, const Saved& saved) {
  termios2 t{};
  std::memcpy(&t, saved.bytes, sizeof t);
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD);
  t.c_cflag |= B0;  // input rate follows: CIBAUD is 0
  t.c_ospeed = 0;
  t.c_ispeed = 0;
  return set(fd, t);
}

int makeRaw(int fd, const Saved& from) {
  termios2 t{};
  std::memcpy(&t, from.bytes, sizeof t);
  // A Linux tty starts with IXON on: an XOFF byte from the far end would
  // then stop our output, and IXOFF would put XON/XOFF bytes on the line.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                      ICRNL | IUCLC | IMAXBEL | IXON | IXOFF | IXANY);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST | OLCUC | ONLCR | OCRNL | ONOCR | ONLRET |
                                      OFILL | OFDEL);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG |
                                      IEXTEN);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return set(fd, t);
}

int readSettings(int fd, PortSettings& out) {
  termios2 t{};
  if (int e = get(fd, t)) return e;
  out = settingsOf(t);
  return 0;
}

int writeSettings(int fd, const PortSettings& settings, const std::function<bool(std::uint32_t)>& rateTaken) {
  if (settings.byteSize < 5 || settings.byteSize > 8) return EINVAL;
  termios2 former{};
  if (int e = get(fd, former)) return e;
  const PortSettings current = settingsOf(former);
  // A rate of 0 would hang the line up; it is only accepted as "unchanged".
  if (settings.baudRate == 0 && current.baudRate != 0) return EINVAL;

  termios2 t = former;
  if (settings.baudRate != current.baudRate) {
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD);
    t.c_cflag |= BOTHER;  // input rate follows: CIBAUD is 0
    t.c_ospeed = settings.baudRate;
    t.c_ispeed = settings.baudRate;
  }
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  t.c_cflag |= sizeFlag(settings.byteSize) | parityFlags(settings.parity);
  if (settings.stopBits == StopBits::Two) t.c_cflag |= CSTOPB;
  if (settings.parityCheck) {
    t.c_iflag |= INPCK;
  } else {
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK);
  }
  if (int e = set(fd, t)) return e;

  PortSettings applied;
  if (int e = readSettings(fd, applied)) return e;
  PortSettings expected = settings;
  if (applied.baudRate != settings.baudRate && rateTaken && rateTaken(applied.baudRate)) {
    expected.baudRate = applied.baudRate;
  }
  if (applied == expected) return 0;
  set(fd, former);
  return ERANGE;
}

int setExclusive(int fd, bool exclusive) {
  return result(::ioctl(fd, exclusive ? TIOCEXCL : TIOCNXCL));
}

int isExclusive(int fd, bool& exclusive) {
  int on = 0;
  if (int e = result(::ioctl(fd, TIOCGEXCL, &on))) return e;
  exclusive = on != 0;
  return 0;
}

int setLine(int fd, LineFunction f) {
  const bool dtr = f == LineFunction::SetDtr || f == LineFunction::ClrDtr;
  const bool raise = f == LineFunction::SetDtr || f == LineFunction::SetRts;
  const int bits = dtr ? TIOCM_DTR : TIOCM_RTS;
  return result(::ioctl(fd, raise ? TIOCMBIS : TIOCMBIC, &bits));
}

int setBreak(int fd, bool on) { return result(::ioctl(fd, on ? TIOCSBRK : TIOCCBRK)); }

int flushOutput(int fd) { return result(::ioctl(fd, TCFLSH, TCOFLUSH)); }

int outputQueue(int fd, std::uint32_t& bytes) {
  int n = 0;
  if (int e = result(::ioctl(fd, TIOCOUTQ, &n))) return e;
  bytes = n > 0 ? static_cast<std::uint32_t>(n) : 0;
  return 0;
}

int transmitterEmpty(int fd, bool& empty) {
  unsigned int lsr = 0;
  if (int e = result(::ioctl(fd, TIOCSERGETLSR, &lsr))) return e;
  empty = (lsr & TIOCSER_TEMT) != 0;
  return 0;
}

}  // namespace talmir::platform::term
