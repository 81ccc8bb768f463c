#pragma once
// What a line makes of the settings the solver weighs: the standard path,
// 115200 / divisor, as the port layer reckons it for the read-out's
// tooltip, and the rates of a USB adapter's chip's own (3,000,000 / 39.5 on
// an FT232R), as its rate model says the chip makes them. A UART set by its
// latch makes 115200 / divisor and nothing else.

#include <cstdint>
#include <string>

#include "platform/device_identity.h"
#include "platform/line_rate.h"

namespace talmir::solver {

class LineRates {
 public:
  virtual ~LineRates() = default;
  // What the line carries at 115200 / `divisor` (1..65535).
  virtual platform::LineRate atDivisor(std::uint32_t divisor) const = 0;
  // What the chip makes when the port is asked for `rate` baud; Unknown
  // where no model vouches for it, and for a UART set by its latch.
  virtual platform::MadeRate atOwnRate(std::uint32_t rate) const = 0;
  // The device's kind ("FTDI FT232R"), empty when it is not known.
  virtual std::string device() const = 0;
};

// A device of a known identity, its latch refused or not (line_rate.h).
class DeviceRates final : public LineRates {
 public:
  explicit DeviceRates(platform::DeviceIdentity identity, bool latchRefused = false)
      : identity_(std::move(identity)), latchRefused_(latchRefused) {}

  platform::LineRate atDivisor(std::uint32_t divisor) const override;
  platform::MadeRate atOwnRate(std::uint32_t rate) const override;
  std::string device() const override;

 private:
  platform::DeviceIdentity identity_;
  bool latchRefused_;
};

// The port that `name` stands for: the standard path as the port layer
// answers for it (platform::ports().lineRate), the chip's own rates from
// the identity of the device at its path. Nothing is opened.
class PortRates final : public LineRates {
 public:
  explicit PortRates(std::string name);

  platform::LineRate atDivisor(std::uint32_t divisor) const override;
  platform::MadeRate atOwnRate(std::uint32_t rate) const override;
  std::string device() const override;

 private:
  std::string name_;
  platform::DeviceIdentity identity_;
};

}  // namespace talmir::solver
