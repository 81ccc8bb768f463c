#pragma once
// What a line makes of the settings the solver weighs: the standard path,
// 115200 / divisor, as the port layer reckons it for the read-out's
// tooltip, and the rates of a USB adapter's chip's own (3,000,000 / 39.5 on
// an FT232R), as its rate model says the chip makes them. A UART set by its
// latch makes 115200 / divisor and nothing else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
  // The rates the chip's divisors can make nearest to `rate`, at most
  // `perSide` below it and `perSide` at or above it, ascending
  // (platform::rateSteps): the only rates worth asking about. Empty where no
  // divisor rule is known.
  virtual std::vector<platform::RateStep> steps(double rate, std::size_t perSide) const = 0;
  // The device's kind ("FTDI FT232R"), empty when it is not known.
  virtual std::string device() const = 0;
};

// A device of a known identity, its latch refused or not (line_rate.h).
class DeviceRates : public LineRates {
 public:
  explicit DeviceRates(platform::DeviceIdentity identity, bool latchRefused = false)
      : model_(std::move(identity)), latchRefused_(latchRefused) {}

  platform::LineRate atDivisor(std::uint32_t divisor) const override;
  platform::MadeRate atOwnRate(std::uint32_t rate) const override;
  std::vector<platform::RateStep> steps(double rate, std::size_t perSide) const override;
  std::string device() const override;

 private:
  platform::RateModel model_;  // picked once: every rate a search asks for is its
  bool latchRefused_;
};

// The port that `name` stands for, as the port layer knows its device,
// looked up once, here (platform::ports().portDevice): every rate after is
// the models' answer. Nothing is opened.
class PortRates final : public DeviceRates {
 public:
  explicit PortRates(const std::string& name);

 private:
  explicit PortRates(platform::PortDevice device);
};

}  // namespace talmir::solver
