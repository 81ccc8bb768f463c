// 8250/16550 behind the Linux serial8250 driver.
//
// Sources: the 16550D data sheet (TI/National, "Programmable Baud Generator":
// baud = clock / (16 * divisor), the divisor a 16-bit latch DLL/DLM), and the
// kernel's 8250 core (drivers/tty/serial/8250/8250_port.c,
// serial8250_get_baud_rate and serial8250_do_get_divisor; serial_core.c,
// uart_get_baud_rate and uart_get_divisor): rates from uartclk/16/65535 to
// (uartclk + 1 %)/16 are taken, others fall back to the former rate; the
// divisor is uartclk / (16 * rate) rounded to nearest, and only its low 16
// bits reach the latch. At 115200 base the rate 1 needs divisor 115200 and
// gets 115200 & 0xFFFF = 49664.

#include "platform/rate_families.h"

namespace talmir::platform::rates {

MadeRate uart8250Latch(std::uint32_t uartClock, std::uint16_t latch) {
  if (uartClock == 0) return unknown();
  if (latch == 0) return refused();  // a 16550 makes no defined rate from divisor 0
  return made(uartClock / 16.0 / latch);
}

std::uint16_t uart8250Divisor(std::uint32_t uartClock, std::uint32_t requested) {
  const std::uint32_t lowest = uartClock / 16 / 0xFFFF;
  const std::uint32_t highest = (uartClock + uartClock / 100) / 16;
  if (uartClock == 0 || requested == 0 || requested < lowest || requested > highest) return 0;
  const std::uint64_t divisor =
      (std::uint64_t{uartClock} + 8ULL * requested) / (16ULL * requested);
  return static_cast<std::uint16_t>(divisor & 0xFFFF);
}

MadeRate uart8250(std::uint32_t uartClock, std::uint32_t requested) {
  if (uartClock == 0) return unknown();
  const std::uint16_t latch = uart8250Divisor(uartClock, requested);
  // Outside the driver's range, and the one rate whose divisor is 65536.
  if (latch == 0) return refused();
  return uart8250Latch(uartClock, latch);
}

// The latch's quotients: clock / 16 / latch.
void uart8250Steps(std::uint32_t uartClock, double rate, std::size_t perSide, std::vector<RateStep>& out) {
  if (uartClock == 0) return;
  reciprocalSteps(uartClock / 16.0, 0, 1, 0xFFFF, rate, perSide, out);
}

}  // namespace talmir::platform::rates
