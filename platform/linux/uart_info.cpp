#include "platform/linux/uart_info.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace talmir::platform {
namespace {

static_assert(sizeof(serial_struct) <= sizeof(UartInfo::rest));

UartInfo::Speed speedOf(unsigned flags) {
  switch (flags & ASYNC_SPD_MASK) {
    case 0: return UartInfo::Speed::Normal;
    case ASYNC_SPD_CUST: return UartInfo::Speed::Custom;
    default: return UartInfo::Speed::Other;
  }
}

class SystemUartIo final : public UartIo {
 public:
  int read(int fd, UartInfo& out) override {
    serial_struct s{};
    if (::ioctl(fd, TIOCGSERIAL, &s) != 0) return errno;
    out.base = s.baud_base > 0 ? static_cast<std::uint32_t>(s.baud_base) : 0;
    out.customDivisor = s.custom_divisor > 0 ? static_cast<std::uint32_t>(s.custom_divisor) : 0;
    out.speed = speedOf(static_cast<unsigned>(s.flags));
    std::memcpy(out.rest, &s, sizeof s);
    return 0;
  }

  int write(int fd, const UartInfo& info) override {
    serial_struct s{};
    std::memcpy(&s, info.rest, sizeof s);
    // Only the speed flags and the divisor are ours to change; the rest goes
    // back as the driver gave it (a change of base needs root).
    auto flags = static_cast<unsigned>(s.flags);
    if (info.speed != UartInfo::Speed::Other) {
      flags &= ~static_cast<unsigned>(ASYNC_SPD_MASK);
      if (info.speed == UartInfo::Speed::Custom) flags |= ASYNC_SPD_CUST;
    }
    s.flags = static_cast<int>(flags);
    s.custom_divisor = static_cast<int>(info.customDivisor);
    return ::ioctl(fd, TIOCSSERIAL, &s) == 0 ? 0 : errno;
  }
};

}  // namespace

UartIo& systemUartIo() {
  static SystemUartIo io;
  return io;
}

}  // namespace talmir::platform
