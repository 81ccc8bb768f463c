#pragma once
// The driver's record of a UART (TIOCGSERIAL / TIOCSSERIAL): its clock base
// and the custom divisor. A 16550-class UART divides its base (115200 on a
// PC) by a 16-bit latch; with the custom speed flag set, the driver loads
// the latch with `customDivisor` whenever the port is set to 38400. That is
// how the layer makes 115200 / divisor exactly, for every divisor.
//
// Behind an interface so that tests can stand in for a driver with one:
// pseudo-terminals have none.

#include <cstdint>

namespace talmir::platform {

struct UartInfo {
  enum class Speed : std::uint8_t {
    Normal,  // the rate is what the terminal settings say
    Custom,  // a rate of 38400 means base / customDivisor
    Other,   // one of the older fixed substitutes for 38400
  };
  std::uint32_t base = 0;  // baud_base: the UART's clock / 16
  std::uint32_t customDivisor = 0;
  Speed speed = Speed::Normal;
  // The rest of the driver's record, as it gave it, written back unchanged.
  alignas(8) unsigned char rest[80]{};
};

class UartIo {
 public:
  virtual ~UartIo() = default;
  // 0, or the errno: ENOTTY (or EINVAL) where the driver keeps no such record.
  virtual int read(int fd, UartInfo& out) = 0;
  // 0, or the errno (EPERM where the driver refuses the change).
  virtual int write(int fd, const UartInfo& info) = 0;
};

// The kernel's.
UartIo& systemUartIo();

// The port's rate that makes the driver use the custom divisor.
inline constexpr std::uint32_t kCustomSpeedRate = 38400;

}  // namespace talmir::platform
