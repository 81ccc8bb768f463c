// WCH CH340/CH341 USB UARTs behind the Linux ch341 driver.
//
// Sources: the WCH CH340 data sheet gives the rates the chip supports (50 bps
// to 2 Mbps) but not how it divides; the divisor rule is the one the Linux
// driver documents and uses (drivers/usb/serial/ch341.c, ch341_get_divisor):
// baud = 48 MHz / (2^(12 - 3 * ps - fact) * div), 0 <= ps <= 3, fact 0 or 1,
// 2 <= div <= 256 (9 <= div with fact 1); the driver takes the largest ps
// whose slowest rate lies below the request, rounds div down, halves the
// base clock when div falls outside 9..255 (or, on devices with a limited
// prescaler, whenever ps < 3), then takes div + 1 when that is nearer.
// Requests outside 46 .. 3000000 are clamped to that range without a word.
// Which devices take the limited prescaler the driver finds out at attach
// (ch341_detect_quirks: those that refuse a read of the break register), and
// no sysfs attribute shows it, so rate_model.cpp asks both kinds.
//
// The stop bit: the chip holds it at least 2.00 us, one bit-time up to
// 500 kbaud and more above (scope measurements of a CH341 sending 0x55 at
// 500 k, 1 M, 2 M and 3 Mbaud: 1, 2, 4 and 6 stop bit-times; nospam2000's
// "ch341-baudrate-calculation", README, "Stop bit length too long for baud
// rates > 500000"). Rates between the measured ones are taken to hold it the
// same 2 us.

#include "platform/rate_families.h"

namespace talmir::platform::rates {
namespace {

constexpr std::uint64_t kClock = 48'000'000;
constexpr double kLeastStopSeconds = 2e-6;

constexpr std::uint64_t clockDivider(int ps, int fact) {
  return std::uint64_t{1} << (12 - 3 * ps - fact);
}

constexpr std::uint64_t kLowest = (kClock + clockDivider(0, 0) * 256 - 1) / (clockDivider(0, 0) * 256);
constexpr std::uint64_t kHighest = kClock / (clockDivider(3, 0) * 2);

}  // namespace

MadeRate ch34x(bool limitedPrescaler, std::uint32_t requested) {
  const std::uint64_t speed = requested;
  if (speed < kLowest || speed > kHighest) return refused();

  int ps = 3;
  while (ps > 0 && speed <= kClock / (clockDivider(ps, 1) * 512)) --ps;
  std::uint64_t clock = clockDivider(ps, 1);
  std::uint64_t div = kClock / (clock * speed);
  if (div < 9 || div > 255 || (limitedPrescaler && ps < 3)) {
    div /= 2;
    clock *= 2;
  }
  if (16 * kClock / (clock * div) - 16 * speed >= 16 * speed - 16 * kClock / (clock * (div + 1))) {
    ++div;
  }
  MadeRate rate = made(static_cast<double>(kClock) / static_cast<double>(clock * div));
  rate.minStopSeconds = kLeastStopSeconds;
  return rate;
}

// 48 MHz / (2^(12 - 3 ps - fact) x div) for every prescaler and divisor,
// whichever of them the driver picks.
void ch34xSteps(double rate, std::size_t perSide, std::vector<RateStep>& out) {
  for (int ps = 0; ps <= 3; ++ps) {
    for (int fact = 0; fact <= 1; ++fact) {
      reciprocalSteps(static_cast<double>(kClock) / static_cast<double>(clockDivider(ps, fact)), 0, 2, 256, rate,
                      perSide, out);
    }
  }
}

}  // namespace talmir::platform::rates
