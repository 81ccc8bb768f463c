#pragma once
// The rate in force on the port: 115200 / divisor, or a rate of the port's
// chip's own (own_rate.h) in the divisor's place. One value, handed from
// whoever chooses the rate (the divisor editor, a row of the frequency
// dialog, the command line) to the one routine that puts it on the port
// (serial::SetRate), so that no caller decides between the two again.

#include <cstdint>

namespace talmir::platform {

class PortRate {
 public:
  // Divisor 1, as the window starts.
  constexpr PortRate() = default;
  // 115200 / `divisor`; the port takes 1..65535 only.
  static constexpr PortRate OfDivisor(std::int32_t divisor) { return PortRate(divisor, 0); }
  // `rate` baud, a rate of the chip's own, above 0.
  static constexpr PortRate Own(std::uint32_t rate) { return PortRate(0, rate); }

  constexpr bool isOwn() const { return own_ != 0; }
  // The divisor; 0 for a rate of the chip's own.
  constexpr std::int32_t divisor() const { return divisor_; }
  // The rate of the chip's own; 0 for a divisor.
  constexpr std::uint32_t ownRate() const { return own_; }

  friend constexpr bool operator==(const PortRate&, const PortRate&) = default;

 private:
  constexpr PortRate(std::int32_t divisor, std::uint32_t own) : divisor_(divisor), own_(own) {}

  std::int32_t divisor_ = 1;
  std::uint32_t own_ = 0;
};

}  // namespace talmir::platform
