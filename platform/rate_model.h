#pragma once
// The rate a serial device really puts on the line when the port is asked
// for an integer rate. USB adapters make rates from their own clocks and
// divisors and most of them send a nearby rate without a word; a 16550 picks
// the nearest divisor of its base and has a 16-bit latch. One model per
// driver family, from the chips' published divisor rules (each model's file
// names its sources).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/device_identity.h"

namespace talmir::platform {

struct MadeRate {
  enum class Kind : std::uint8_t { Unknown, Made, Refused } kind = Kind::Unknown;
  double baud = 0;   // Made: what the line carries
  // Made, but only as the rate the chip is handed: the chip takes it, and
  // how it divides its clock for it is published nowhere, so the line's
  // rate is not vouched for ("the device does not tell").
  bool nominal = false;
  // Made, by a chip of two kinds that its driver tells apart at attach and
  // sysfs does not (the CH340/CH341 with and without the limited
  // prescaler): what the other kind puts on the line. 0 where every kind
  // makes `baud`.
  double otherBaud = 0;
  // The least time the chip holds the stop bit, in seconds (the CH34x's
  // 2 us); 0 where it is one bit-time at every rate.
  double minStopSeconds = 0;
};
// Unknown: no model for the device (a pseudo-terminal, an unknown driver, a
// variant whose rule is not published), or the rate is one the model cannot
// vouch for. Refused: the chip cannot make the rate (beyond its maximum,
// below its minimum, a divisor its maker rules out) and the driver falls back
// to another rate or clamps it.

// The stop bit's length in bit-times at `baud` on a chip that makes `made`:
// one, or longer where the chip holds it for a least time.
double stopBitTimes(const MadeRate& made, double baud);

// "16550 UART", "FTDI FT232R", ...; empty for a device no model covers.
std::string_view familyName(const DeviceIdentity&);

// What the device makes when the port is asked for `requested` baud.
MadeRate rateMade(const DeviceIdentity&, std::uint32_t requested);

// A rate the device's divisors can make, and a request known to make it
// where the integers nearest the rate may not (a table's row served by
// requests from far off); 0 for none.
struct RateStep {
  double rate = 0;
  std::uint32_t request = 0;
};

// The rates the device's divisors can make nearest to `rate`, ascending: at
// most `perSide` below it and at most `perSide` at or above it; fewer on a
// side where its divisors make no more. Every rate the device makes is one
// of these steps (some steps it may never make: ask rateMade), so a search
// needs to ask it about no other. Empty for a device without a published
// divisor rule.
std::vector<RateStep> rateSteps(const DeviceIdentity&, double rate, std::size_t perSide);

// A device's model, picked from its identity once: a search asks it about
// thousands of rates, and the functions above pick it afresh each time,
// reading the device's names (a CP210x's product string among them).
class RateModel {
 public:
  explicit RateModel(DeviceIdentity identity);

  const DeviceIdentity& identity() const { return identity_; }
  std::string_view familyName() const { return family_; }  // as platform::familyName
  MadeRate made(std::uint32_t requested) const { return rate_(identity_, requested); }  // as rateMade
  std::vector<RateStep> steps(double rate, std::size_t perSide) const;  // as rateSteps

 private:
  using Rate = MadeRate (*)(const DeviceIdentity&, std::uint32_t);
  using Steps = void (*)(const DeviceIdentity&, double, std::size_t, std::vector<RateStep>&);

  DeviceIdentity identity_;
  std::string_view family_;
  Rate rate_ = nullptr;
  Steps steps_ = nullptr;
};

// The 8250's divisor base, uartclk / 16 baud (115200 on a PC); 0 when the
// device is no 8250-class UART or its clock is not known. base / latch is
// 115200 / divisor exactly when base * divisor == 115200 * latch.
double uartBase(const DeviceIdentity&);

// What an 8250 makes with `latch` written to its divisor latch itself (a
// custom divisor): base / latch; Refused for 0, Unknown when no 8250.
MadeRate rateFromLatch(const DeviceIdentity&, std::uint16_t latch);

}  // namespace talmir::platform
